// BLAKE3 against digests made with b3sum over bytes i % 251, around chunk, block and batch edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/blake3.h"

using namespace tolvaris;

namespace {

struct Known {
  std::size_t len;
  const char* hex;
};

// printf-made input piped to `b3sum --no-names`. Lengths of 4 to 15 chunks, with and without a
// partial tail, take the 4- and 8-chunk batches; past 16 chunks they follow a 16-chunk batch.
const Known KNOWN[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {4796, "6a113dc9a1b4b1444a3e00fb2766ee510cfc1ea142aa8050fd5487a46df5ddb9"},
    {5119, "183dd60ac9fb07a349801ddecd311d68938401c1ceea8c59fa321953dd1cb50d"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {5820, "301b60efdca5728a8eeafcad46030a290fd7b7cc208c345c0b6e9c6ea6a13913"},
    {6143, "e5a752b6ba1cf370f18fd684fddf983f0f031f5fa13561f1f73be1e820835c89"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {6844, "f56874bb1bb8f9da5059113e688297b77fbbc28955c7a1f78d3064fb2170826c"},
    {7167, "89dc85b9b1c948dd6b8b6915d88547dad70cbe2829d2a8c90bb17d1a6356279b"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {7868, "c669f5e811111a4c81280cc0ee6e6563184cf735ce397d5c181830e1aa041b40"},
    {8191, "bae8dc916e8643c6cf024097237cde1cba35c05b5d84c02834cb6b886edb76d9"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {8892, "874dc90ad6383ec07c6820559218e4b44593393b76c7f8cf09a4cc21f9db38a4"},
    {9215, "6dd77e2a3730a2a973c19b29f1c8fff677f8e8274c410caca2063ebe834b52a0"},
    {9216, "e5ef79624045ef3e98fd23342e61d7eb965997b32928f9de591cd0d465a223fb"},
    {9217, "d42c90aa30bee83ecb52ad31b685d566145649496764878873598cef582d4d8f"},
    {9916, "2d8e3c4f05988f5cd077ef21c630f6d2c66b2f0dec4855fa6689d522945364ed"},
    {10239, "02c639707502f931140a4db857fef0c594a3bf236ec0a29429526c5baafe9066"},
    {10240, "dccc225642830d32489c56d1e65478fb790324dc9ebbcc0de9aaa64944e6fe7e"},
    {10241, "1699265a918273dfcf0cb6fc0105a41c31bac3f019cd1e307714b015de25b769"},
    {10940, "eb7f552ce950b304cb5444f54b648dd82ac7a5d7d3e57cbf1b2d308797045235"},
    {11263, "ce0c0527d5d29ae17a9ac8dc69e1dc7e36e8098c26bc1bdacbc2ac2b322f150a"},
    {11264, "8448f6e03270277a031f5a437dffe87e1a6e9101b55a58aac71bda082061ad27"},
    {11265, "df92ef3964755fccefc85abc6ce29c1844136865e8ba7ad28e078419117b48ed"},
    {11964, "4e94bed30d79b5ea598e0c282ba1e0136ca9e731bc5e938111e82187bd1a5253"},
    {12287, "0f0123d338c415c06a80d19c0ad9d73f04924a08f086a56959d19ed74875bab0"},
    {12288, "2333a43f70b71752a5b3c0cbae3f68a054de8f183c34b55ba883d92faa6c4199"},
    {12289, "cf7174c2cc9af4fd8876e2783e956a8882562c6de243eafbe71c96c11b9204e5"},
    {12988, "89070ed05791b2c66d20637809eff1997cead9ace574a9734e6af901486c6732"},
    {13311, "4c04dc683830712e9480e32d7320ad031fe4441c1ab8800e192f20fc95d131eb"},
    {13312, "9d343994f4564183c0c53fc05651ab4afd91e86592a3e3d63e2a70cc898dd386"},
    {13313, "aca4a9fba8a2eaffab6b09cff053cd09220b08212b756468ba5fdec25df98998"},
    {14012, "ceec776173ba01d178ae26f5765edf6beb55bfd8c9ba3de458f3964f4593cafd"},
    {14335, "46636f112969fc3fd69a2e062db7ab025ab43ade69115d84ee8312f81aa71a6c"},
    {14336, "f6c1365a022c1e2fe65076defe1136c96ed95507f574dbe303356ec2911daf8e"},
    {14337, "e316c211377e6dce7b2f90e87d41aad8117b29907b8840cf40348ea4b191d9b6"},
    {15036, "b4ad4ed15a819c84899f08a5df44e69629082fa4b0bce4d760df88703c264970"},
    {15359, "66a91035d4e7bca9d7024d9be7265ec62159d19083a6902816d7644ec7076e0f"},
    {15360, "dc62f909be1b86aeffb12594b22fd9756540022f0ac9a050730d6989a036f6b0"},
    {15361, "0d1ebcb99b783dfd4bd6f1864b71b465d35105bf8d6af2ef275d4a4850d84049"},
    {16060, "dd8d83e05423989cbdf0bcb1b471f9df3379b39127b90cb4f8e0e49fe86c9cb3"},
    {16383, "7529418ecb789a30254899f229522ccde05234d2019c5ec5072bc4685a57658d"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {16385, "1dabe216be2578830263b049de1639f39f05a4da616b9b78c7a5e4e41662fd1f"},
    {20480, "c54a044b23020664d4c3dd48b86fb7f3dc780b010bcd767bc084e2e4db54f07d"},
    {20481, "71290b8c7c04b196c2f450bad20736b2ed4ef93eb5413e91d545d16e7b0ff826"},
    {24576, "72e104689c59f7abcd1478461e3891a49b6372733cb70010e170e5d49a111e76"},
    {24581, "67cf5b4f9304f5ec4a28187ea3214d2dae7bbc55b2bec92001146d00a9c1c5f7"},
    {28672, "2463aae63f120bb8eeb43807a52d9ea740fb3b7b801b82f6d864f7d40b6117c1"},
    {29695, "5cf2b02b819865c21df073daa96f775a26194e198ad4dc175c9221798571c486"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {31808, "f6f821f3d7b5e6ba22b25519b0116d29c79dfb6992667c4b5a6d7798b185edb7"},
    {32768, "162183d1f9184474f5a5c9e6224e66720cdb6523f822e52d9b1efa30893f48f9"},
    {65536, "68d647e619a930e7b1082f74f334b0c65a315725569bdc123f0ee11881717bfe"},
    {77827, "0cb2384226b8317532de3026baa642c59a30684128690cd54c6c7a791f5fbb5b"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
    {138240, "71bc9cf97d65b65beab825e0ad5816b0f62d25bd27bb8c5d60e2c05ce5a62f82"},
    {1048577, "2f053cd7472cf0cd2f9adaf45c1180255b91b9a865404a63671a0ee5f792ed33"},
};

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

const char* known(std::size_t len) {
  for (const auto& k : KNOWN) {
    if (k.len == len) return k.hex;
  }
  return nullptr;
}

}  // namespace

TEST(Blake3, MatchesB3sumInOneUpdate) {
  for (const auto& k : KNOWN) {
    EXPECT_EQ(blake3(pattern(k.len)).hex(), k.hex) << "length " << k.len;
  }
}

TEST(Blake3, MatchesB3sumFedInPiecesOfAnySize) {
  for (std::size_t piece :
       {1, 7, 63, 64, 65, 1000, 1024, 3072, 4097, 5120, 8193, 9216, 12288, 16385, 17408, 33792}) {
    for (const auto& k : KNOWN) {
      std::string data = pattern(k.len);
      Blake3 h;
      for (std::size_t at = 0; at < data.size(); at += piece) {
        h.update(data.data() + at, std::min(piece, data.size() - at));
      }
      EXPECT_EQ(h.digest().hex(), k.hex) << "length " << k.len << " pieces of " << piece;
      EXPECT_EQ(h.length(), k.len);
    }
  }
}

TEST(Blake3, DigestMidStreamLeavesTheHasherGoingOn) {
  std::string data = pattern(102400);
  Blake3 h;
  for (std::size_t cut : {0, 1, 64, 1024, 1025, 8193, 16384, 31744, 102400}) {
    h.update(data.data() + h.length(), cut - h.length());
    EXPECT_EQ(h.digest().hex(), known(cut)) << "after " << cut;
  }
}
