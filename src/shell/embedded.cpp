#include "shell/embedded.h"

#include <brotli/decode.h>

namespace tolvaris::shell {

std::optional<std::string> page_file(std::string_view path) {
  for (const EmbeddedFile* f = embedded_assets(); f->name != nullptr; ++f) {
    if (path != f->name) continue;
    std::string out(f->plain_size, '\0');
    size_t size = out.size();
    if (BrotliDecoderDecompress(f->size, f->data, &size, reinterpret_cast<uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != f->plain_size) {
      return std::nullopt;
    }
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> config_file(std::string_view name) {
  for (const EmbeddedFile* f = embedded_configs(); f->name != nullptr; ++f) {
    if (name == f->name) return std::string(reinterpret_cast<const char*>(f->data), f->size);
  }
  return std::nullopt;
}

std::string page_security_policy(std::string_view policy, const std::vector<std::string>& digests) {
  std::string p(policy);
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r' || p.back() == ' ')) p.pop_back();
  if (digests.empty()) return p;
  std::string extra;
  for (const auto& d : digests) extra += " " + d;
  const std::string directive = "script-src";
  size_t at = p.find(directive);
  if (at == std::string::npos) return p + "; " + directive + extra;
  size_t end = p.find(';', at);
  if (end == std::string::npos) end = p.size();
  p.insert(end, extra);
  return p;
}

}  // namespace tolvaris::shell
