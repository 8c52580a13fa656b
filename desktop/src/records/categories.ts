// The categories a model is filed under, in the order of every category list and tie-break.

export const modelCategories = [
  'Functional',
  'Tools & Fixtures',
  'Electronics',
  'Miniatures',
  'Decor',
  'Gaming',
  'Test Prints',
  'Uncategorized',
] as const;

export type ModelCategory = (typeof modelCategories)[number];

export function isModelCategory(value: unknown): value is ModelCategory {
  return typeof value === 'string' && (modelCategories as readonly string[]).includes(value);
}

/** The colour of each category: its dot, the showcase card's stripe, the print suggestions. */
export const categoryColors: Readonly<Record<ModelCategory, string>> = {
  Functional: '#38bdf8',
  'Tools & Fixtures': '#fbbf24',
  Electronics: '#34d399',
  Miniatures: '#a78bfa',
  Decor: '#f43f5e',
  Gaming: '#ec4899',
  'Test Prints': '#06b6d4',
  Uncategorized: '#7a7aa2',
};
