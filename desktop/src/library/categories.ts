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
