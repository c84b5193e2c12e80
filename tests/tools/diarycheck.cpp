// Reads a diary file on its own, without the program's code: prints "records N" (or
// "torn LENGTH" when the file is not a whole number of records), then "header" with the
// created date and the description, then one line per entry record: date, heading and the
// text with its trailing blanks removed, tab-separated. The password is never printed.
// "diarycheck --make FILE PASSWORD N" writes a diary with N entries for a test to start from.
// A sealed diary is read by its documented layout with nothing but libsodium (the password in
// DIARYCHECK_PASSWORD, else "pw"): "records N sealed", then the same lines, "damaged" for an
// entry that fails authentication.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/diarybytes.h"

namespace {

using penwick::support::Scrambled;

int Make(const char* path, const char* password, int entries, const std::string& key) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Scrambled("12/21/93", 8, key) << Scrambled(password, 20, key)
      << Scrambled("made for a test", 2622, key);
  for (int k = 1; k <= entries; ++k) {
    std::string n = std::to_string(k);
    out << Scrambled("12/" + std::string(n.size() < 2 ? "0" : "") + n + "/93", 8, key)
        << Scrambled("Heading " + n, 20, key)
        << Scrambled("Text of entry " + n + " with some words", 2622, key);
  }
  return out ? 0 : 1;
}

// One record in the clear: the header without its password, an entry whole.
void PrintRecord(size_t index, std::string plain) {
  std::string text = plain.substr(28);
  text.erase(text.find_last_not_of(' ') + 1);
  if (index == 0)
    std::printf("header %s\t%s\n", plain.substr(0, 8).c_str(), text.c_str());
  else
    std::printf("%s\t%s\t%s\n", plain.substr(0, 8).c_str(), plain.substr(8, 20).c_str(), text.c_str());
}

uint64_t Le(const unsigned char* at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}

int ReadSealed(const std::string& bytes, const std::string& password) {
  constexpr size_t kSize = 2778;
  if (sodium_init() < 0 || bytes.size() < kSize) {
    std::printf("torn %zu\n", bytes.size());
    return 0;
  }
  const size_t records = (bytes.size() + kSize - 1) / kSize;
  std::printf("records %zu sealed%s\n", records, bytes.size() % kSize ? " (partial last)" : "");
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned char master[32], headerKey[32], entryKey[32];
  if (Le(h + 8, 4) != 1 || crypto_pwhash(master, 32, password.data(), password.size(), h + 24, Le(h + 12, 4),
                                         Le(h + 16, 8), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    std::printf("unreadable header\n");
    return 0;
  }
  crypto_kdf_derive_from_key(headerKey, 32, 2, "PWKSEAL1", master);
  crypto_kdf_derive_from_key(entryKey, 32, 3, "PWKSEAL1", master);
  std::string plain(kSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(plain.data());
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(p, nullptr, nullptr, h + 112, 2650 + 16, h, 88, h + 88,
                                                 headerKey) != 0) {
    std::printf("damaged header\n");
    return 0;
  }
  PrintRecord(0, plain.substr(0, 2650));
  const std::string ad = bytes.substr(0, 12) + bytes.substr(40, 16);
  for (size_t r = 1; r < records; ++r) {
    const unsigned char* e = h + r * kSize;
    bool good = (r + 1) * kSize <= bytes.size() &&
                crypto_aead_xchacha20poly1305_ietf_decrypt(p, nullptr, nullptr, e + 24, kSize - 24,
                                                           reinterpret_cast<const unsigned char*>(ad.data()),
                                                           ad.size(), e, entryKey) == 0;
    if (good)
      PrintRecord(r, plain.substr(0, 2650));
    else
      std::printf("damaged\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("PENWICK_KEY");
  std::string key = env ? env : "!#$%&()*+,-./:;<=>?@[]";
  if (argc == 5 && std::string(argv[1]) == "--make") return Make(argv[2], argv[3], std::atoi(argv[4]), key);
  if (argc != 2) {
    std::fprintf(stderr, "usage: diarycheck FILE | diarycheck --make FILE PASSWORD N\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::printf("missing\n");
    return 0;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, 8, std::string("\x89PWSEAL\x1a", 8)) == 0) {
    const char* password = std::getenv("DIARYCHECK_PASSWORD");
    return ReadSealed(bytes, password ? password : "pw");
  }
  if (bytes.size() % 2650 != 0) {
    std::printf("torn %zu\n", bytes.size());
    return 0;
  }
  size_t records = bytes.size() / 2650;
  std::printf("records %zu\n", records);
  for (size_t r = 0; r < records; ++r) {
    const penwick::support::PlainFields f =
        penwick::support::Unscrambled(std::string_view(bytes).substr(r * 2650, 2650), key);
    std::string plain = f.date + f.heading + f.text;
    PrintRecord(r, plain);
  }
  return 0;
}
