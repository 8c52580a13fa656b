/** A count in a message: "1 model" for one, else the number and the plural ("0 models", "3 models"). */
export function countText(count: number, one: string, many: string): string {
  return count === 1 ? `1 ${one}` : `${count} ${many}`;
}
