// Writes the default window icon (a PNG) into a C++ source; a missing icon gives an empty one.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

const [icon, output] = process.argv.slice(2);
const bytes = existsSync(icon) ? readFileSync(icon) : Buffer.alloc(0);
const source = `// Generated from ${icon.split('/').slice(-2).join('/')}; do not edit.
#include <cstdint>
#include <span>

namespace context {
namespace {
const std::uint8_t icon[] = {${bytes.length ? Array.from(bytes).join(',') : '0'}};
}  // namespace
std::span<const std::uint8_t> embedded_window_icon() { return {icon, ${bytes.length}}; }
}  // namespace context
`;
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, source);
