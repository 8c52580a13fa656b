;; The per-triangle sums of a shape's fingerprint, with the same operations in the same order as
;; written out one coordinate at a time, so that every sum comes out the same to the bit. Two lanes
;; carry two sums of one triangle, never two triangles: a corner's P holds (x, y) and its Q (y, z),
;; each read straight from the corner's three doubles. Q's first lane repeats Y's work; the sums of
;; Z are moved into lanes beside other lone sums. No fused multiply-add: each product is rounded
;; before it is added, as in scalar code.
;;
;; Per axis with corner coordinates p, q, r, S = p + q + r and Q = pq + pr + qr, the square's
;; integral over a triangle of area a is a/6 (S² − Q) and the cube's a/10 (S (S² − 2Q) + pqr); the
;; divisions are left to the caller.
(module
  (memory (export "memory") 8)

  ;; The running sums (byte offsets), kept in memory between blocks of triangles; shapeSums.ts
  ;; reads them in this order.
  (global $minP i32 (i32.const 0))
  (global $maxP i32 (i32.const 16))
  (global $minQ i32 (i32.const 32))
  (global $maxQ i32 (i32.const 48))
  (global $mP i32 (i32.const 64))
  (global $nP i32 (i32.const 80))
  (global $xxP i32 (i32.const 96))
  (global $xxxP i32 (i32.const 112))
  (global $xyyz i32 (i32.const 128))
  (global $mz_zz i32 (i32.const 144))
  (global $zzz_xz i32 (i32.const 160))
  (global $nz_volume i32 (i32.const 176))
  (global $count_area i32 (i32.const 192))

  ;; Doubles from floats: `count` floats at `from` (a multiple of four is read) to doubles at `to`.
  (func (export "widen") (param $from i32) (param $to i32) (param $count i32)
    (local $end i32) (local $four v128)
    (local.set $end (i32.add (local.get $from) (i32.shl (local.get $count) (i32.const 2))))
    (block $done
      (loop $next
        (br_if $done (i32.ge_u (local.get $from) (local.get $end)))
        (local.set $four (v128.load (local.get $from)))
        (v128.store (local.get $to) (f64x2.promote_low_f32x4 (local.get $four)))
        (v128.store offset=16 (local.get $to)
          (f64x2.promote_low_f32x4
            (i8x16.shuffle 8 9 10 11 12 13 14 15 0 1 2 3 4 5 6 7 (local.get $four) (local.get $four))))
        (local.set $from (i32.add (local.get $from) (i32.const 16)))
        (local.set $to (i32.add (local.get $to) (i32.const 32)))
        (br $next))))

  ;; Adds the triangles of nine doubles each from byte `at` to byte `end`, taken about R.
  (func (export "addTriangles") (param $at i32) (param $end i32) (param $rx f64) (param $ry f64) (param $rz f64)
    (local $rP v128) (local $rQ v128)
    (local $minP v128) (local $maxP v128) (local $minQ v128) (local $maxQ v128)
    (local $mP v128) (local $nP v128) (local $xxP v128) (local $xxxP v128) (local $xyyz v128)
    (local $mz_zz v128) (local $zzz_xz v128) (local $nz_volume v128) (local $count_area v128)
    (local $aP v128) (local $aQ v128) (local $bP v128) (local $bQ v128) (local $cP v128) (local $cQ v128)
    (local $sP v128) (local $sQ v128) (local $uP v128) (local $uQ v128) (local $vP v128) (local $vQ v128)
    (local $p v128) (local $pz f64) (local $doubled f64) (local $a f64) (local $aa v128)
    (local $k v128) (local $kz f64) (local $abP v128) (local $abQ v128)
    (local $qP v128) (local $qQ v128) (local $hP v128) (local $hQ v128)
    (local $finite f64) (local $t v128)
    (local.set $rP (f64x2.replace_lane 1 (f64x2.splat (local.get $rx)) (local.get $ry)))
    (local.set $rQ (f64x2.replace_lane 1 (f64x2.splat (local.get $ry)) (local.get $rz)))
    (local.set $minP (v128.load (global.get $minP)))
    (local.set $maxP (v128.load (global.get $maxP)))
    (local.set $minQ (v128.load (global.get $minQ)))
    (local.set $maxQ (v128.load (global.get $maxQ)))
    (local.set $mP (v128.load (global.get $mP)))
    (local.set $nP (v128.load (global.get $nP)))
    (local.set $xxP (v128.load (global.get $xxP)))
    (local.set $xxxP (v128.load (global.get $xxxP)))
    (local.set $xyyz (v128.load (global.get $xyyz)))
    (local.set $mz_zz (v128.load (global.get $mz_zz)))
    (local.set $zzz_xz (v128.load (global.get $zzz_xz)))
    (local.set $nz_volume (v128.load (global.get $nz_volume)))
    (local.set $count_area (v128.load (global.get $count_area)))
    (block $done
      (loop $next
        (br_if $done (i32.ge_u (local.get $at) (local.get $end)))
        (local.set $aP (f64x2.sub (v128.load offset=0 (local.get $at)) (local.get $rP)))
        (local.set $aQ (f64x2.sub (v128.load offset=8 (local.get $at)) (local.get $rQ)))
        (local.set $bP (f64x2.sub (v128.load offset=24 (local.get $at)) (local.get $rP)))
        (local.set $bQ (f64x2.sub (v128.load offset=32 (local.get $at)) (local.get $rQ)))
        (local.set $cP (f64x2.sub (v128.load offset=48 (local.get $at)) (local.get $rP)))
        (local.set $cQ (f64x2.sub (v128.load offset=56 (local.get $at)) (local.get $rQ)))
        (local.set $at (i32.add (local.get $at) (i32.const 72)))
        (local.set $sP (f64x2.add (f64x2.add (local.get $aP) (local.get $bP)) (local.get $cP)))
        (local.set $sQ (f64x2.add (f64x2.add (local.get $aQ) (local.get $bQ)) (local.get $cQ)))
        ;; sx + sy + sz is NaN or infinite when a corner is not finite.
        (local.set $finite
          (f64.add
            (f64.add (f64x2.extract_lane 0 (local.get $sP)) (f64x2.extract_lane 1 (local.get $sP)))
            (f64x2.extract_lane 1 (local.get $sQ))))
        (br_if $next (f64.ne (f64.sub (local.get $finite) (local.get $finite)) (f64.const 0)))
        ;; A finite triangle without area still widens the box. pmin(m, x) is x < m ? x : m.
        (local.set $minP (f64x2.pmin (f64x2.pmin (f64x2.pmin (local.get $minP) (local.get $aP)) (local.get $bP)) (local.get $cP)))
        (local.set $maxP (f64x2.pmax (f64x2.pmax (f64x2.pmax (local.get $maxP) (local.get $aP)) (local.get $bP)) (local.get $cP)))
        (local.set $minQ (f64x2.pmin (f64x2.pmin (f64x2.pmin (local.get $minQ) (local.get $aQ)) (local.get $bQ)) (local.get $cQ)))
        (local.set $maxQ (f64x2.pmax (f64x2.pmax (f64x2.pmax (local.get $maxQ) (local.get $aQ)) (local.get $bQ)) (local.get $cQ)))
        (local.set $uP (f64x2.sub (local.get $bP) (local.get $aP)))
        (local.set $uQ (f64x2.sub (local.get $bQ) (local.get $aQ)))
        (local.set $vP (f64x2.sub (local.get $cP) (local.get $aP)))
        (local.set $vQ (f64x2.sub (local.get $cQ) (local.get $aQ)))
        ;; (px, py) = (uy vz − uz vy, uz vx − ux vz); pz = ux vy − uy vx.
        (local.set $p
          (f64x2.sub
            (f64x2.mul (local.get $uQ) (i8x16.shuffle 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 (local.get $vQ) (local.get $vP)))
            (f64x2.mul (i8x16.shuffle 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 (local.get $uQ) (local.get $uP)) (local.get $vQ))))
        (local.set $t (f64x2.mul (local.get $uP) (i8x16.shuffle 8 9 10 11 12 13 14 15 0 1 2 3 4 5 6 7 (local.get $vP) (local.get $vP))))
        (local.set $pz (f64.sub (f64x2.extract_lane 0 (local.get $t)) (f64x2.extract_lane 1 (local.get $t))))
        (local.set $t (f64x2.mul (local.get $p) (local.get $p)))
        (local.set $doubled
          (f64.sqrt
            (f64.add
              (f64.add (f64x2.extract_lane 0 (local.get $t)) (f64x2.extract_lane 1 (local.get $t)))
              (f64.mul (local.get $pz) (local.get $pz)))))
        (br_if $next (f64.le (local.get $doubled) (f64.const 1e-12)))
        ;; Halving by a product is exact, as by a division.
        (local.set $a (f64.mul (local.get $doubled) (f64.const 0.5)))
        (local.set $aa (f64x2.splat (local.get $a)))
        ;; (count, area) += (1, a).
        (local.set $count_area
          (f64x2.add (local.get $count_area) (f64x2.replace_lane 1 (v128.const f64x2 1 0) (local.get $a))))
        (local.set $mP (f64x2.add (local.get $mP) (f64x2.mul (local.get $aa) (local.get $sP))))
        (local.set $nP (f64x2.add (local.get $nP) (local.get $p)))
        ;; a · (b × c), with b × c formed as p was.
        (local.set $k
          (f64x2.sub
            (f64x2.mul (local.get $bQ) (i8x16.shuffle 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 (local.get $cQ) (local.get $cP)))
            (f64x2.mul (i8x16.shuffle 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 (local.get $bQ) (local.get $bP)) (local.get $cQ))))
        (local.set $t (f64x2.mul (local.get $bP) (i8x16.shuffle 8 9 10 11 12 13 14 15 0 1 2 3 4 5 6 7 (local.get $cP) (local.get $cP))))
        (local.set $kz (f64.sub (f64x2.extract_lane 0 (local.get $t)) (f64x2.extract_lane 1 (local.get $t))))
        (local.set $t (f64x2.mul (local.get $aP) (local.get $k)))
        ;; (nz, volume) += (pz, a · (b × c)).
        (local.set $nz_volume
          (f64x2.add (local.get $nz_volume)
            (f64x2.replace_lane 1 (f64x2.splat (local.get $pz))
              (f64.add
                (f64.add (f64x2.extract_lane 0 (local.get $t)) (f64x2.extract_lane 1 (local.get $t)))
                (f64.mul (f64x2.extract_lane 1 (local.get $aQ)) (local.get $kz))))))
        ;; Per axis, Q = ab + ac + bc and the square's S² − Q, then the cube's S (S² − 2Q) + abc.
        (local.set $abP (f64x2.mul (local.get $aP) (local.get $bP)))
        (local.set $abQ (f64x2.mul (local.get $aQ) (local.get $bQ)))
        (local.set $qP (f64x2.add (f64x2.add (local.get $abP) (f64x2.mul (local.get $aP) (local.get $cP))) (f64x2.mul (local.get $bP) (local.get $cP))))
        (local.set $qQ (f64x2.add (f64x2.add (local.get $abQ) (f64x2.mul (local.get $aQ) (local.get $cQ))) (f64x2.mul (local.get $bQ) (local.get $cQ))))
        (local.set $hP (f64x2.sub (f64x2.mul (local.get $sP) (local.get $sP)) (local.get $qP)))
        (local.set $hQ (f64x2.sub (f64x2.mul (local.get $sQ) (local.get $sQ)) (local.get $qQ)))
        (local.set $xxP (f64x2.add (local.get $xxP) (f64x2.mul (local.get $aa) (local.get $hP))))
        ;; (mz, zz) += a (sz, S² − Q of z).
        (local.set $mz_zz
          (f64x2.add (local.get $mz_zz)
            (f64x2.mul (local.get $aa) (i8x16.shuffle 8 9 10 11 12 13 14 15 24 25 26 27 28 29 30 31 (local.get $sQ) (local.get $hQ)))))
        (local.set $xxxP
          (f64x2.add (local.get $xxxP)
            (f64x2.mul (local.get $aa)
              (f64x2.add
                (f64x2.mul (local.get $sP) (f64x2.sub (local.get $hP) (local.get $qP)))
                (f64x2.mul (local.get $abP) (local.get $cP))))))
        ;; P times Q pairs x with y and y with z: (xy, yz) in one.
        (local.set $xyyz
          (f64x2.add (local.get $xyyz)
            (f64x2.mul (local.get $aa)
              (f64x2.add
                (f64x2.add
                  (f64x2.add (f64x2.mul (local.get $aP) (local.get $aQ)) (f64x2.mul (local.get $bP) (local.get $bQ)))
                  (f64x2.mul (local.get $cP) (local.get $cQ)))
                (f64x2.mul (local.get $sP) (local.get $sQ))))))
        ;; (zzz, xz) += a (the cube's sum of z, the xz product sum).
        (local.set $zzz_xz
          (f64x2.add (local.get $zzz_xz)
            (f64x2.mul (local.get $aa)
              (f64x2.replace_lane 1
                (i8x16.shuffle 8 9 10 11 12 13 14 15 8 9 10 11 12 13 14 15
                  (f64x2.add
                    (f64x2.mul (local.get $sQ) (f64x2.sub (local.get $hQ) (local.get $qQ)))
                    (f64x2.mul (local.get $abQ) (local.get $cQ)))
                  (local.get $aQ))
                (f64.add
                  (f64.add
                    (f64.add
                      (f64.mul (f64x2.extract_lane 0 (local.get $aP)) (f64x2.extract_lane 1 (local.get $aQ)))
                      (f64.mul (f64x2.extract_lane 0 (local.get $bP)) (f64x2.extract_lane 1 (local.get $bQ))))
                    (f64.mul (f64x2.extract_lane 0 (local.get $cP)) (f64x2.extract_lane 1 (local.get $cQ))))
                  (f64.mul (f64x2.extract_lane 0 (local.get $sP)) (f64x2.extract_lane 1 (local.get $sQ))))))))
        (br $next)))
    (v128.store (global.get $minP) (local.get $minP))
    (v128.store (global.get $maxP) (local.get $maxP))
    (v128.store (global.get $minQ) (local.get $minQ))
    (v128.store (global.get $maxQ) (local.get $maxQ))
    (v128.store (global.get $mP) (local.get $mP))
    (v128.store (global.get $nP) (local.get $nP))
    (v128.store (global.get $xxP) (local.get $xxP))
    (v128.store (global.get $xxxP) (local.get $xxxP))
    (v128.store (global.get $xyyz) (local.get $xyyz))
    (v128.store (global.get $mz_zz) (local.get $mz_zz))
    (v128.store (global.get $zzz_xz) (local.get $zzz_xz))
    (v128.store (global.get $nz_volume) (local.get $nz_volume))
    (v128.store (global.get $count_area) (local.get $count_area))))
