// What a pure function derives from two lists of the store's derived data, built once while both
// lists are the same objects (the library data gives new lists only after a change).

export function pairCache<A extends object, B extends object, T>(build: (a: A, b: B) => T): (a: A, b: B) => T {
  const cache = new WeakMap<A, WeakMap<B, T>>();
  return (a, b) => {
    let byB = cache.get(a);
    if (!byB) cache.set(a, (byB = new WeakMap()));
    if (!byB.has(b)) byB.set(b, build(a, b));
    return byB.get(b)!;
  };
}
