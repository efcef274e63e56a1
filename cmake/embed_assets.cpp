// Build-time generator: compiles the page files and the shell settings into one C++ source.
// Page files are stored Brotli-compressed (served decompressed); each script's SHA-256 digest is
// computed here for the page's security policy. Settings files are stored as they are.
//
//   embed_assets OUT.cpp --asset /index.html=ui/index.html ... --config csp.txt=config/csp.txt
#include <brotli/encode.h>
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  std::string file;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string brotli(const std::string& plain) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             plain.size(), reinterpret_cast<const uint8_t*>(plain.data()),
                             &out_size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), out_size);
}

// "'sha256-" + Base64 of the digest + "'", over the text with single line feeds as line ends.
std::string csp_digest(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  guint8 digest[32];
  gsize len = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(lf.data()),
                    static_cast<gssize>(lf.size()));
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

void write_bytes(std::ostream& os, const std::string& name, const std::string& bytes) {
  os << "const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) os << "\n ";
    os << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  os << "0};\n";  // never an empty array
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2)
      throw std::runtime_error("usage: embed_assets OUT.cpp [--asset|--config NAME=FILE]...");
    std::vector<Entry> assets, configs;
    for (int i = 2; i + 1 < argc; i += 2) {
      std::string kind = argv[i], spec = argv[i + 1];
      size_t eq = spec.find('=');
      if (eq == std::string::npos) throw std::runtime_error("bad entry " + spec);
      Entry e{spec.substr(0, eq), spec.substr(eq + 1)};
      if (kind == "--asset") {
        assets.push_back(e);
      } else if (kind == "--config") {
        configs.push_back(e);
      } else {
        throw std::runtime_error("unknown option " + kind);
      }
    }

    std::ostringstream os;
    os << "// Generated at build time from ui/ and config/; do not edit.\n"
          "#include \"shell/embedded.h\"\n\n"
          "namespace tolvaris::shell {\nnamespace {\n";
    std::vector<std::string> digests;
    for (size_t i = 0; i < assets.size(); ++i) {
      std::string plain = read_all(assets[i].file);
      if (assets[i].name.size() > 3 && assets[i].name.ends_with(".js")) {
        digests.push_back(csp_digest(plain));
      }
      write_bytes(os, "asset" + std::to_string(i), brotli(plain));
      assets[i].file = std::to_string(plain.size());  // keep the plain size for the table
    }
    for (size_t i = 0; i < configs.size(); ++i) {
      write_bytes(os, "config" + std::to_string(i), read_all(configs[i].file));
      configs[i].file = std::to_string(read_all(configs[i].file).size());
    }
    os << "const EmbeddedFile assets[] = {\n";
    for (size_t i = 0; i < assets.size(); ++i) {
      os << "  {" << quoted(assets[i].name) << ", asset" << i << ", sizeof asset" << i << " - 1, "
         << assets[i].file << "},\n";
    }
    os << "  {nullptr, nullptr, 0, 0}};\n";
    os << "const EmbeddedFile configs[] = {\n";
    for (size_t i = 0; i < configs.size(); ++i) {
      os << "  {" << quoted(configs[i].name) << ", config" << i << ", " << configs[i].file << ", "
         << configs[i].file << "},\n";
    }
    os << "  {nullptr, nullptr, 0, 0}};\n";
    os << "const char* const digests[] = {";
    for (const auto& d : digests) os << quoted(d) << ", ";
    os << "nullptr};\n";
    os << "}  // namespace\n\n"
          "const EmbeddedFile* embedded_assets() { return assets; }\n"
          "const EmbeddedFile* embedded_configs() { return configs; }\n"
          "const char* const* embedded_script_digests() { return digests; }\n\n"
          "}  // namespace tolvaris::shell\n";

    std::string out = os.str();
    // Rewrite only on change, so an unchanged page does not relink the program.
    std::ifstream old(argv[1], std::ios::binary);
    if (old) {
      std::ostringstream s;
      s << old.rdbuf();
      if (s.str() == out) return 0;
    }
    std::ofstream(argv[1], std::ios::binary) << out;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
}
