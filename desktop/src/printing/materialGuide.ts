// The built-in guide to eighteen kinds of filament: temperatures, enclosure, drying, ratings, food
// safety, storage, tips, common problems and pairings; looking a material up by name or alias, and
// searching the guide.

export type FoodSafety = 'yes' | 'with_coating' | 'no';

export interface MaterialGuide {
  material: string;
  aliases: readonly string[];
  /** "#" and six hexadecimal digits, for the card's dot. */
  color: string;
  nozzleTempRange: readonly [number, number];
  nozzleTempRecommended: number;
  bedTempRange: readonly [number, number];
  bedTempRecommended: number;
  enclosureRequired: boolean;
  /** True wherever an enclosure is required too. */
  enclosureRecommended: boolean;
  needsDrying: boolean;
  dryingTempC: number | null;
  dryingTimeHours: number | null;
  storageNote: string;
  /** Ratings 1 to 5: "Strength", "Flex" and "Ease". */
  strength: number;
  flexibility: number;
  printability: number;
  foodSafe: FoodSafety;
  uvResistant: boolean;
  tips: readonly string[];
  commonIssues: readonly string[];
  compatibleMaterials: readonly string[];
}

/** The row whose name or one of whose aliases is the text, trimmed, in any letter case; null for empty text. */
export function findMaterialGuide(text: string | null | undefined): MaterialGuide | null {
  const wanted = (text ?? '').trim().toLowerCase();
  if (wanted === '') return null;
  return materialGuide.find((row) => row.material.toLowerCase() === wanted || row.aliases.some((alias) => alias.toLowerCase() === wanted)) ?? null;
}

/** The rows whose name, an alias, a tip or a common problem holds the text, in any letter case; every row for empty text. */
export function searchMaterialGuide(text: string): MaterialGuide[] {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return [...materialGuide];
  const holds = (texts: readonly string[]) => texts.some((each) => each.toLowerCase().includes(wanted));
  return materialGuide.filter((row) => holds([row.material]) || holds(row.aliases) || holds(row.tips) || holds(row.commonIssues));
}

export function foodSafetyText(row: Pick<MaterialGuide, 'foodSafe'>): string {
  if (row.foodSafe === 'yes') return 'Food safe';
  if (row.foodSafe === 'with_coating') return 'Food safe with coating';
  return 'Not food safe';
}

/** "1 hour", "6 hours", "1.5 hours". */
export function formatHours(hours: number): string {
  const figure = Number.isInteger(hours) ? String(hours) : hours.toFixed(1);
  return `${figure} ${hours === 1 ? 'hour' : 'hours'}`;
}

/** The drying a row asks for, or null when it needs none or lacks a temperature or a time. */
export function dryingOf(row: MaterialGuide): { tempC: number; hours: number } | null {
  if (!row.needsDrying || row.dryingTempC === null || row.dryingTimeHours === null) return null;
  return { tempC: row.dryingTempC, hours: row.dryingTimeHours };
}

/** "PETG: nozzle about 240 °C, bed 80 °C, dry at 65 °C for 6 hours.", or null when the guide does not know the material. */
export function filamentHint(material: string | null): string | null {
  const row = findMaterialGuide(material);
  if (!row) return null;
  const drying = dryingOf(row);
  const dry = drying ? `, dry at ${drying.tempC} °C for ${formatHours(drying.hours)}` : '';
  return `${row.material}: nozzle about ${row.nozzleTempRecommended} °C, bed ${row.bedTempRecommended} °C${dry}${row.enclosureRequired ? ', in an enclosure' : ''}.`;
}

/** In this order. Every row has drying values, also where it needs no drying. */
export const materialGuide: readonly MaterialGuide[] = [
  {
    material: 'PLA',
    aliases: ['Polylactic Acid'],
    color: '#4ade80',
    nozzleTempRange: [190, 220], nozzleTempRecommended: 210,
    bedTempRange: [0, 60], bedTempRecommended: 55,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 45, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant; PLA is hygroscopic over time',
    strength: 3, flexibility: 1, printability: 5, foodSafe: 'with_coating', uvResistant: false,
    tips: [
      'Use a clean, level bed with PEI or glass for best adhesion',
      'First layer at 100% flow and slightly slower speed improves adhesion',
      'Cooling fan at 100% after layer 2 improves bridging and overhangs',
      'Avoid printing in direct drafts — even PLA can warp with rapid temp changes',
      'A 0.2 mm layer height is a good all-around starting point',
    ],
    commonIssues: [
      'Stringing — lower temp or increase retraction distance',
      'Layer separation — increase temp or slow print speed',
      'Poor bed adhesion — clean bed with isopropyl alcohol',
      'Brittleness after moisture absorption — dry at 45 °C for 4 hours',
    ],
    compatibleMaterials: ['PVA (support)', 'HIPS (support)', 'PLA+'],
  },
  {
    material: 'PLA+',
    aliases: ['PLA Plus', 'PLAHT', 'Tough PLA'],
    color: '#86efac',
    nozzleTempRange: [205, 235], nozzleTempRecommended: 220,
    bedTempRange: [25, 65], bedTempRecommended: 60,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 50, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant',
    strength: 4, flexibility: 2, printability: 5, foodSafe: 'with_coating', uvResistant: false,
    tips: [
      'Slightly higher temp than PLA for better layer bonding',
      'Reduce cooling fan to 50–70% for improved toughness',
      'Print slower (40–50 mm/s) for best strength',
      'Great for functional parts needing more toughness than standard PLA',
    ],
    commonIssues: [
      'More stringing than PLA — raise retraction speed',
      'Slightly higher warping tendency — ensure good bed adhesion',
      'Over-cooling weakens inter-layer bonding',
    ],
    compatibleMaterials: ['PLA', 'PVA (support)'],
  },
  {
    material: 'PETG',
    aliases: ['Polyethylene Terephthalate Glycol', 'PET-G'],
    color: '#38bdf8',
    nozzleTempRange: [220, 255], nozzleTempRecommended: 240,
    bedTempRange: [70, 90], bedTempRecommended: 80,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: true, dryingTempC: 65, dryingTimeHours: 6,
    storageNote: 'Store in airtight container with desiccant; PETG is highly hygroscopic',
    strength: 4, flexibility: 2, printability: 4, foodSafe: 'with_coating', uvResistant: true,
    tips: [
      'Lower print speed to 40–50 mm/s to reduce stringing',
      'Use a release agent (hairspray, glue stick) on PEI to prevent over-adhesion',
      'Keep cooling fan at 30–50% — too much cooling reduces layer adhesion',
      'Slightly increase retraction to 4–6 mm (Bowden) to combat oozing',
      'First layer slightly squished for good adhesion without over-sticking',
    ],
    commonIssues: [
      'Severe stringing — lower temp, higher retraction, slower speed',
      'Bed adhesion too strong — use thin release agent layer',
      'Bubbling/popping — dry filament before printing',
      'Layer delamination — reduce cooling or increase temp',
    ],
    compatibleMaterials: ['PVA (support)'],
  },
  {
    material: 'ABS',
    aliases: ['Acrylonitrile Butadiene Styrene'],
    color: '#fbbf24',
    nozzleTempRange: [220, 260], nozzleTempRecommended: 245,
    bedTempRange: [90, 110], bedTempRecommended: 100,
    enclosureRequired: false, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 80, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant away from light',
    strength: 4, flexibility: 2, printability: 2, foodSafe: 'no', uvResistant: false,
    tips: [
      'Enclose the printer to maintain ambient temperature and reduce warping',
      'Use ABS slurry (dissolved ABS in acetone) or PEI with glue stick on the bed',
      'Enable draft shield in your slicer to prevent corner lifting',
      'Acetone smoothing produces a beautiful glossy finish',
      'Print at 40–60 mm/s for best results; faster speeds increase warping risk',
    ],
    commonIssues: [
      'Warping — requires enclosure, heated bed, and good first layer adhesion',
      'Layer cracking — increase temp and enclose printer',
      'Toxic fumes — always print in a well-ventilated space or with exhaust filter',
      'Elephant foot on first layer — reduce bed temp slightly after first two layers',
    ],
    compatibleMaterials: ['HIPS (support, dissolves in limonene)'],
  },
  {
    material: 'ASA',
    aliases: ['Acrylonitrile Styrene Acrylate'],
    color: '#fb923c',
    nozzleTempRange: [230, 260], nozzleTempRecommended: 250,
    bedTempRange: [90, 110], bedTempRecommended: 100,
    enclosureRequired: false, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 80, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant; UV-stable but moisture-sensitive',
    strength: 4, flexibility: 2, printability: 2, foodSafe: 'no', uvResistant: true,
    tips: [
      'Treat like ABS — enclosure strongly recommended to prevent warping',
      'Excellent outdoor part material; better UV resistance than ABS',
      'Use PEI sheet with glue stick for good bed adhesion',
      'Slower print speeds (40–50 mm/s) improve layer bonding',
      'Dry before printing — moisture causes rough surfaces and popping',
    ],
    commonIssues: [
      'Warping — similar to ABS, requires enclosure',
      'Layer adhesion failures — increase temp or reduce cooling',
      'Stringing — fine-tune retraction settings',
      'Rough surface texture when wet — dry filament thoroughly',
    ],
    compatibleMaterials: ['HIPS (support)'],
  },
  {
    material: 'TPU 95A',
    aliases: ['TPU', 'Thermoplastic Polyurethane', 'Flexible', '95A Shore'],
    color: '#a78bfa',
    nozzleTempRange: [220, 240], nozzleTempRecommended: 230,
    bedTempRange: [20, 60], bedTempRecommended: 45,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: true, dryingTempC: 50, dryingTimeHours: 8,
    storageNote: 'Store in airtight container with desiccant; very hygroscopic — always dry before use',
    strength: 3, flexibility: 5, printability: 2, foodSafe: 'no', uvResistant: false,
    tips: [
      'Print slow — 20–30 mm/s max to prevent filament bunching',
      'Disable or minimize retraction to avoid clogging',
      'Direct drive extruder highly recommended; Bowden is very challenging',
      'Dry thoroughly before printing — moisture causes bubbles and weak parts',
      'Increase nozzle temp to improve flow and layer bonding',
    ],
    commonIssues: [
      'Grinding/slipping at extruder — print slower',
      'Clogging from over-retraction — reduce retraction to 0–1 mm',
      'Bubbles and popping — dry filament before use',
      'Stringing — difficult to eliminate fully; lower temp slightly',
    ],
    compatibleMaterials: ['PLA (limited bonding)'],
  },
  {
    material: 'TPE',
    aliases: ['Thermoplastic Elastomer', 'NinjaFlex'],
    color: '#c084fc',
    nozzleTempRange: [210, 240], nozzleTempRecommended: 225,
    bedTempRange: [20, 50], bedTempRecommended: 40,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: true, dryingTempC: 50, dryingTimeHours: 8,
    storageNote: 'Store in airtight container with silica gel; extremely hygroscopic',
    strength: 2, flexibility: 5, printability: 1, foodSafe: 'no', uvResistant: false,
    tips: [
      'Direct drive extruder is essential — Bowden practically unusable',
      'Print very slowly (15–25 mm/s) to prevent buckling',
      'Zero retraction is often necessary',
      'Use a guide tube right up to the hot end to prevent filament buckling',
      'More elastic and softer than TPU 95A; excellent for gaskets and phone cases',
    ],
    commonIssues: [
      'Filament buckling between extruder and hot end — requires direct drive',
      'Under-extrusion at high speed — reduce speed significantly',
      'Moisture absorption leads to rough surfaces',
      'Difficult to dial in — expect more test prints than other materials',
    ],
    compatibleMaterials: ['TPU (similar properties)'],
  },
  {
    material: 'Nylon PA12',
    aliases: ['Nylon', 'PA12', 'Polyamide 12'],
    color: '#f0f0f0',
    nozzleTempRange: [240, 280], nozzleTempRecommended: 260,
    bedTempRange: [70, 90], bedTempRecommended: 80,
    enclosureRequired: false, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 80, dryingTimeHours: 12,
    storageNote: 'Extremely hygroscopic — store with fresh desiccant; replace desiccant every 2–3 weeks',
    strength: 5, flexibility: 3, printability: 2, foodSafe: 'no', uvResistant: false,
    tips: [
      'Always dry 12+ hours immediately before printing; moisture ruins nylon prints',
      'Use a glue stick on PEI or glass bed for best adhesion',
      'Print in an enclosure to prevent warping on larger parts',
      'Nylon is self-lubricating — ideal for gears, hinges, and wear parts',
      'Low-speed first layer (20–25 mm/s) ensures strong bed adhesion',
    ],
    commonIssues: [
      'Severe warping — requires enclosure and good bed prep',
      'Bubbling and rough texture — always dry before printing',
      'Poor bed adhesion — clean bed and apply glue stick',
      'Moisture re-absorption during long prints — use dry box feeder',
    ],
    compatibleMaterials: ['PA-CF (compatible base)', 'PVA (support, water-soluble)'],
  },
  {
    material: 'PC',
    aliases: ['Polycarbonate', 'Polycarbonate Filament'],
    color: '#7dd3fc',
    nozzleTempRange: [260, 310], nozzleTempRecommended: 290,
    bedTempRange: [100, 130], bedTempRecommended: 120,
    enclosureRequired: true, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 90, dryingTimeHours: 6,
    storageNote: 'Store sealed with fresh desiccant; absorbs moisture rapidly — always dry before use',
    strength: 5, flexibility: 2, printability: 1, foodSafe: 'no', uvResistant: true,
    tips: [
      'High-temp hot end (all-metal) required — PC will damage PTFE-lined hot ends',
      'Enclosure is mandatory for print quality and preventing delamination',
      'Use a PC-specific bed adhesive or PEI at 120 °C',
      'Slow print speed (30–40 mm/s) critical for layer adhesion',
      'Allow bed to cool slowly — rapid cooling causes stress fractures',
    ],
    commonIssues: [
      'Severe warping and delamination — requires full enclosure',
      'PTFE tube degradation at high temps — use all-metal hot end',
      'Bubble and moisture issues — dry 6+ hours before printing',
      'Cracking when removing from bed — let cool slowly, never force',
    ],
    compatibleMaterials: ['ABS (blends common)', 'ASA'],
  },
  {
    material: 'HIPS',
    aliases: ['High Impact Polystyrene'],
    color: '#e5e7eb',
    nozzleTempRange: [220, 250], nozzleTempRecommended: 240,
    bedTempRange: [90, 110], bedTempRecommended: 100,
    enclosureRequired: false, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 70, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant',
    strength: 3, flexibility: 1, printability: 2, foodSafe: 'no', uvResistant: false,
    tips: [
      'Primary use is as dissolvable support material for ABS prints',
      'Dissolves in d-Limonene (citrus solvent) — wear gloves',
      'Print at same temps as ABS for use as dual-extrusion support',
      'Can be used as standalone structural material similar to ABS',
      'Lighter weight than ABS for similar strength applications',
    ],
    commonIssues: [
      'Warping similar to ABS — use enclosure and heated bed',
      'D-Limonene dissolving time varies — agitate solution for faster dissolution',
      'Layer cracking at low temps — keep enclosure temperature stable',
    ],
    compatibleMaterials: ['ABS (dissolves in d-Limonene as support)'],
  },
  {
    material: 'PVA',
    aliases: ['Polyvinyl Alcohol', 'Water-soluble support'],
    color: '#fef9c3',
    nozzleTempRange: [185, 200], nozzleTempRecommended: 195,
    bedTempRange: [45, 60], bedTempRecommended: 50,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: true, dryingTempC: 45, dryingTimeHours: 8,
    storageNote: 'Extremely hygroscopic — keep sealed at all times; even brief air exposure degrades quality',
    strength: 1, flexibility: 2, printability: 3, foodSafe: 'no', uvResistant: false,
    tips: [
      'Used exclusively as water-soluble support material in dual-extrusion setups',
      'Dissolves in warm water (30–40 °C) — agitate for faster dissolution',
      'Keep sealed in airtight container; absorbs moisture within minutes',
      'Compatible with PLA and Nylon as primary materials',
      'Use a dry box feeder for best results during long prints',
    ],
    commonIssues: [
      'Clogging from moisture absorption — dry thoroughly before use',
      'Brittle and breaking during printing — moisture exposure',
      'Partial dissolution leaving residue — use fresh warm water and longer soak',
      'Strings do not dissolve — use lower temp to reduce stringing',
    ],
    compatibleMaterials: ['PLA (support for)', 'Nylon (support for)', 'PETG (limited)'],
  },
  {
    material: 'Wood PLA',
    aliases: ['Wood Filament', 'WoodFill', 'Composite Wood'],
    color: '#92400e',
    nozzleTempRange: [190, 220], nozzleTempRecommended: 205,
    bedTempRange: [45, 60], bedTempRecommended: 55,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 45, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant; wood particles attract moisture',
    strength: 2, flexibility: 1, printability: 3, foodSafe: 'no', uvResistant: false,
    tips: [
      'Use a 0.4 mm or larger nozzle — 0.6 mm recommended for longer nozzle life',
      'Vary nozzle temp during print for different wood grain darkness effects',
      'Sand, stain, and finish like real wood after printing',
      'Clean nozzle frequently — wood particles can carbonize and clog',
      'Hardened steel nozzle extends nozzle life over brass with abrasive particles',
    ],
    commonIssues: [
      'Nozzle clogging — wood particles can build up; use larger nozzle',
      'Rough surface texture — normal; sand for smooth finish',
      'Burning at nozzle — lower temp or increase print speed',
    ],
    compatibleMaterials: ['PLA (same base material, compatible)'],
  },
  {
    material: 'Silk PLA',
    aliases: ['Silk Filament', 'Shiny PLA', 'Silk PLA+'],
    color: '#e879f9',
    nozzleTempRange: [200, 230], nozzleTempRecommended: 220,
    bedTempRange: [45, 65], bedTempRecommended: 60,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 45, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant',
    strength: 2, flexibility: 1, printability: 4, foodSafe: 'no', uvResistant: false,
    tips: [
      'Higher temp than standard PLA improves surface sheen',
      'Reduce cooling fan to 40–60% for maximum glossy appearance',
      'Slow down to 40–50 mm/s for best visual results',
      'Not ideal for functional parts — lower strength than standard PLA',
      'Excellent for decorative models, figurines, and display items',
    ],
    commonIssues: [
      'Dull surface if cooling too fast — reduce fan speed',
      'Stringing more common than standard PLA — fine-tune retraction',
      'Brittle at low temp — print warmer than standard PLA',
    ],
    compatibleMaterials: ['PLA (same base material)'],
  },
  {
    material: 'Matte PLA',
    aliases: ['Matte Filament', 'PLA Matte'],
    color: '#6b7280',
    nozzleTempRange: [195, 225], nozzleTempRecommended: 215,
    bedTempRange: [45, 65], bedTempRecommended: 55,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 45, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant',
    strength: 3, flexibility: 1, printability: 5, foodSafe: 'no', uvResistant: false,
    tips: [
      'Excellent layer line hiding due to matte finish — reduces need for post-processing',
      'Great for cosplay props and models where a flat finish is desired',
      'Prints similar to standard PLA; same settings mostly apply',
      'Fingerprint-resistant surface makes it ideal for handled objects',
      'Slightly higher temp than PLA for best surface uniformity',
    ],
    commonIssues: [
      'Can look rough if under-extruded — ensure proper flow calibration',
      'Less forgiving with stringing visually (stringing is more visible)',
    ],
    compatibleMaterials: ['PLA (same base)', 'PVA (support)'],
  },
  {
    material: 'Carbon Fiber PLA',
    aliases: ['CF PLA', 'PLA CF', 'Carbon Fiber Reinforced PLA'],
    color: '#1c1917',
    nozzleTempRange: [200, 230], nozzleTempRecommended: 220,
    bedTempRange: [50, 65], bedTempRecommended: 60,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: false, dryingTempC: 50, dryingTimeHours: 4,
    storageNote: 'Store in airtight container with desiccant',
    strength: 4, flexibility: 1, printability: 4, foodSafe: 'no', uvResistant: false,
    tips: [
      'Hardened steel or ruby nozzle mandatory — CF is highly abrasive',
      'Brass nozzles will wear out within a few hundred grams',
      'Stiffer and lighter than standard PLA — great for drone frames and RC parts',
      'Higher stiffness means more brittle under impact — not ideal for flex-loaded parts',
      'Produces a beautiful matte carbon texture on surfaces',
    ],
    commonIssues: [
      'Rapid nozzle wear with brass — use hardened steel',
      'Layer adhesion weaker than standard PLA — increase temp slightly',
      'Clogging if printed too slow — maintain steady flow',
    ],
    compatibleMaterials: ['PLA (compatible base)'],
  },
  {
    material: 'Carbon Fiber PETG',
    aliases: ['CF PETG', 'PETG CF', 'Carbon Fiber Reinforced PETG'],
    color: '#292524',
    nozzleTempRange: [230, 260], nozzleTempRecommended: 245,
    bedTempRange: [70, 85], bedTempRecommended: 80,
    enclosureRequired: false, enclosureRecommended: false,
    needsDrying: true, dryingTempC: 65, dryingTimeHours: 6,
    storageNote: 'Store in airtight container with desiccant; CF-PETG is hygroscopic',
    strength: 4, flexibility: 1, printability: 3, foodSafe: 'no', uvResistant: true,
    tips: [
      'Hardened steel nozzle required — carbon fiber is abrasive',
      'Better heat resistance than CF-PLA; suitable for outdoor and warm environments',
      'Higher stiffness than standard PETG with lower weight',
      'Reduce fan speed to 30–40% for best layer bonding',
      'Ideal for functional brackets, enclosures, and structural parts',
    ],
    commonIssues: [
      'Nozzle wear — only use hardened steel or ruby nozzles',
      'More stringing than standard PETG — adjust retraction',
      'Moisture sensitivity — dry before printing',
    ],
    compatibleMaterials: ['PETG (compatible base)'],
  },
  {
    material: 'PA-CF',
    aliases: ['Nylon CF', 'Carbon Fiber Nylon', 'PA12-CF', 'PA6-CF'],
    color: '#27272a',
    nozzleTempRange: [260, 290], nozzleTempRecommended: 270,
    bedTempRange: [80, 100], bedTempRecommended: 90,
    enclosureRequired: false, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 80, dryingTimeHours: 12,
    storageNote: 'Extremely hygroscopic — store with fresh desiccant; dry 12 hours before every print',
    strength: 5, flexibility: 2, printability: 2, foodSafe: 'no', uvResistant: false,
    tips: [
      'Hardened steel or ruby nozzle mandatory — extremely abrasive',
      'Dry thoroughly and use a dry box feeder for long prints',
      'Enclosure helps prevent warping and maintains part integrity',
      'Excellent for engineering parts: jigs, fixtures, and tooling',
      'Higher stiffness-to-weight than standard Nylon',
    ],
    commonIssues: [
      'Rapid nozzle wear — hardened steel only',
      'Moisture causes bubbles and delamination — always dry 12 hours',
      'Warping on large flat surfaces — use enclosure and brim',
      'Layer adhesion weaker perpendicular to layers — design accordingly',
    ],
    compatibleMaterials: ['Nylon PA12 (compatible base)'],
  },
  {
    material: 'PEEK',
    aliases: ['Polyetheretherketone', 'High Performance Polymer'],
    color: '#d97706',
    nozzleTempRange: [360, 420], nozzleTempRecommended: 390,
    bedTempRange: [120, 160], bedTempRecommended: 140,
    enclosureRequired: true, enclosureRecommended: true,
    needsDrying: true, dryingTempC: 120, dryingTimeHours: 6,
    storageNote: 'Store sealed with fresh desiccant; requires high-temp drying before use',
    strength: 5, flexibility: 1, printability: 1, foodSafe: 'no', uvResistant: true,
    tips: [
      'Requires a high-temp hot end (E3D V6 with all-metal heat break, or Volcano) — no PTFE',
      'Heated chamber (80–120 °C) mandatory for dimensional accuracy',
      'All-metal, hardened nozzle required — PEEK is extremely abrasive at high temp',
      'Very slow print speed (10–20 mm/s) and precise calibration needed',
      'Primarily for aerospace, medical, and extreme-environment engineering parts',
    ],
    commonIssues: [
      'Requires specialized printer — standard printers cannot handle PEEK temps',
      'Extreme warping without a high-temp enclosure',
      'Very high cost per kg ($100–400+) — use only when PEEK properties are necessary',
      'Layer adhesion failures at insufficient temps',
      'Crystallization issues if cooling is too fast',
    ],
    compatibleMaterials: ['PEI (support, limited)'],
  },
];
