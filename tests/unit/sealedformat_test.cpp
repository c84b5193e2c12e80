/*
 * Checks the sealed diary format from both ends: what is sealed must open again with the right
 * password, and a wrong password, altered headers or excessive limits must be refused. Plain
 * builds a 2650-byte record, SealedHeaderFor seals it as a header and fills in the key, and
 * SealedEntryFor needs that key, so a header is sealed before its entries. The known-answer tests
 * replace the random bytes by fixed ones and compare the result with a stored file. The last test
 * opens that file with libsodium calls alone, which makes it the fullest statement of the byte
 * layout here.
 */
#include "diary/sealedformat.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/diarycalls.h"

namespace penwick {
namespace {

// Three plain fields as one 2650-byte record: date, heading (or password), text.
std::string Plain(const std::string& date, const std::string& heading, const std::string& text) {
  std::string r = date;
  // Each resize pads with blanks and also cuts a longer value, so the widths 8, 20 and 2622 always
  // add up to 2650.
  r.resize(8, ' ');
  std::string h = heading;
  h.resize(20, ' ');
  std::string t = text;
  t.resize(2622, ' ');
  return r + h + t;
}

// Each call overwrites the caller's key with that of a new diary: the salt and diary id are drawn
// afresh, so even the same password gives another key. Only under FixedSealRandomForTest do they
// repeat.
std::string SealedHeaderFor(const std::string& fields, const std::string& password, SealedKey& key) {
  std::string record(kSealedRecordSize, '\0');
  EXPECT_TRUE(support::Ok(SealHeader(fields.data(), password, kSmallSealLimits, key, record.data())));
  return record;
}

std::string SealedEntryFor(const SealedKey& key, const std::string& fields) {
  std::string record(kSealedRecordSize, '\0');
  support::Ok(SealEntry(key, fields.data(), record.data()));
  return record;
}

class SealedFormat : public ::testing::Test {
 protected:
  // The password field reads "pass word" while the tests seal under "password". The field is
  // ordinary content to the sealing code, and the password is passed on its own.
  const std::string header = Plain("12/21/93", "pass word", "A diary of the garden");
  const std::string first = Plain("12/22/93", "Beans", "Two rows by the fence.");
};

TEST_F(SealedFormat, HeaderAndEntriesComeBackWithTheRightPassword) {
  SealedKey key;
  std::string record = SealedHeaderFor(header, "password", key);
  EXPECT_TRUE(HasSealedMagic(record.data(), record.size()));
  std::string entry = SealedEntryFor(key, first);
  // Nothing of the plain text shows in the sealed bytes.
  EXPECT_EQ((record + entry).find("garden"), std::string::npos);
  EXPECT_EQ((record + entry).find("Beans"), std::string::npos);

  // A second key, filled from the record and the password alone. Opening the entry with it shows
  // that nothing but the header is needed to get the entry key back.
  SealedKey opened;
  std::string fields(kPlainRecordSize, '\0');
  ASSERT_EQ(
      support::OpenedHeader(record.data(), record.size(), kSmallSealCost, "password", opened, fields.data()),
      SealStatus::Ok);
  EXPECT_EQ(fields, header);  // the password field byte for byte, its blank included
  std::string back(kPlainRecordSize, '\0');
  ASSERT_TRUE(OpenEntry(opened, entry.data(), back.data()));
  EXPECT_EQ(back, first);

  SealedKey wrong;
  // Case, a missing letter and a trailing blank all count: the password is not trimmed or folded
  // before the key is derived.
  for (const char* other : {"Password", "passwor", "password ", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(
        support::OpenedHeader(record.data(), record.size(), kSmallSealCost, other, wrong, fields.data()),
        SealStatus::WrongPassword);
    EXPECT_FALSE(wrong.Held());
  }
}

TEST_F(SealedFormat, EveryWriteOfTheSameEntryHasAFreshNonce) {
  SealedKey key;
  SealedHeaderFor(header, "password", key);
  std::string a = SealedEntryFor(key, first), b = SealedEntryFor(key, first);
  // The first 24 bytes of an entry are its nonce. Using one nonce twice under the same key would
  // break the secrecy of XChaCha20-Poly1305, so even an unchanged entry needs a new one.
  EXPECT_NE(a.substr(0, 24), b.substr(0, 24));
  EXPECT_NE(a, b);
}

// One flipped byte in each region of a header record, and what opening it then says.
TEST_F(SealedFormat, FlippedHeaderBytesAreNeverAccepted) {
  SealedKey key;
  const std::string record = SealedHeaderFor(header, "password", key);
  struct Case {
    const char* region;
    size_t at;
    SealStatus expect;
  };
  // The answer depends on the check that catches the change. Salt, diary id and password check all
  // make the stored check disagree with the computed one, which looks the same as a wrong
  // password. The nonce and the sealed bytes from 112 on are reached only after that check has
  // passed, so a change there is known to be damage.
  const Case cases[] = {
      {"magic", 3, SealStatus::Damaged},
      {"version", 8, SealStatus::UnknownVersion},
      {"operations limit", 12, SealStatus::Damaged},  // beyond what the test limits allow
      {"memory limit", 17, SealStatus::Damaged},
      {"salt", 30, SealStatus::WrongPassword},
      {"diary id", 45, SealStatus::WrongPassword},
      {"password check", 60, SealStatus::WrongPassword},
      {"nonce", 95, SealStatus::Damaged},
      {"sealed date", 112, SealStatus::Damaged},
      {"sealed description", 1500, SealStatus::Damaged},
      {"tag", kSealedRecordSize - 1, SealStatus::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    std::string bad = record;
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x01);
    SealedKey opened;
    // The fill of 'x' stands in for the caller's old contents: a refused header must leave the
    // output buffer as it was.
    std::string fields(kPlainRecordSize, 'x');
    EXPECT_EQ(
        support::OpenedHeader(bad.data(), bad.size(), kSmallSealCost, "password", opened, fields.data()),
        c.expect);
    EXPECT_FALSE(opened.Held());
    EXPECT_EQ(fields, std::string(kPlainRecordSize, 'x'));  // nothing half-opened comes out
  }
  SealedKey opened;
  std::string fields(kPlainRecordSize, '\0');
  // A record one byte short is refused by its size, although all the bytes before the last are
  // intact.
  EXPECT_EQ(support::OpenedHeader(record.data(), kSealedRecordSize - 1, kSmallSealCost, "password", opened,
                                  fields.data()),
            SealStatus::Damaged);
}

TEST_F(SealedFormat, ChangedMovedOrForeignEntriesFailAuthentication) {
  SealedKey key, other;
  SealedHeaderFor(header, "password", key);
  SealedHeaderFor(header, "password", other);  // same password, another diary
  const std::string entry = SealedEntryFor(key, first);
  const std::string header2 = SealedHeaderFor(header, "password", key);
  struct Case {
    const char* what;
    std::string record;
    const SealedKey* under;
  };
  auto flipped = [&](size_t at) {
    std::string r = entry;
    r[at] = static_cast<char>(r[at] ^ 0x80);
    return r;
  };
  SealedKey reopened;
  std::string scratch(kPlainRecordSize, '\0');
  ASSERT_EQ(support::OpenedHeader(header2.data(), header2.size(), kSmallSealCost, "password", reopened,
                                  scratch.data()),
            SealStatus::Ok);
  // Sealed under the key that was reopened from header2, this entry shows below that the key works
  // and can open a record.
  const std::string ownEntry = SealedEntryFor(reopened, first);
  const Case cases[] = {
      {"nonce", flipped(5), &reopened},
      {"date", flipped(24), &reopened},
      {"text", flipped(24 + 100), &reopened},
      {"padding", flipped(24 + 2700), &reopened},
      {"tag", flipped(kSealedRecordSize - 3), &reopened},
      {"record of another diary", SealedEntryFor(other, first), &reopened},
      {"header record as an entry", header2, &reopened},
      {"all zeros", std::string(kSealedRecordSize, '\0'), &reopened},
  };
  std::string back(kPlainRecordSize, '\0');
  ASSERT_TRUE(OpenEntry(reopened, ownEntry.data(), back.data()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fields(kPlainRecordSize, 'x');
    EXPECT_FALSE(OpenEntry(*c.under, c.record.data(), fields.data()));
    EXPECT_EQ(fields, std::string(kPlainRecordSize, 'x'));
  }
}

// Limits a header states are checked before any key is derived: a damaged or hostile header
// must not make opening take minutes or gigabytes.
TEST(SealedLimits, HeadersAskingForTooMuchWorkAreRefusedBeforeAnyDerivation) {
  const std::string fields = Plain("12/21/93", "pw", "d");
  std::string record(kSealedRecordSize, '\0');
  {
    SealedKey key;
    // More than the test limits allow is refused under them.
    ASSERT_TRUE(support::Ok(SealHeader(fields.data(), "pw", SealLimits{2, 16384}, key, record.data())));
    std::string out(kPlainRecordSize, '\0');
    // The password is right and the record intact, so Damaged can come only from the limits: 2
    // passes and 16384 bytes are more than kSmallSealCost accepts.
    EXPECT_EQ(support::OpenedHeader(record.data(), record.size(), kSmallSealCost, "pw", key, out.data()),
              SealStatus::Damaged);
  }
  struct Case {
    const char* what;
    uint32_t ops;
    uint64_t mem;
  };
  // libsodium itself takes no fewer than 1 operation and 8192 bytes, which rules out the first
  // two. A thousand passes over 64 MiB hold little memory but work through 62.5 GiB, so a bound on
  // memory alone would not stop them.
  const Case cases[] = {
      {"no operations", 0, 65536},
      {"below the smallest memory", 1, 1024},
      {"a terabyte", 1, 1ull << 40},
      {"a thousand passes over 64 MiB", 1000, 64ull << 20},
      {"an operations limit with its top bit flipped", 0x80000001u, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = record;
    // Writes both limits low byte first, over the good ones. For a terabyte, 1 << 40, the one byte
    // set is bad[16 + 5].
    for (int i = 0; i < 4; ++i) bad[12 + i] = static_cast<char>(c.ops >> (8 * i));
    for (int i = 0; i < 8; ++i) bad[16 + i] = static_cast<char>(c.mem >> (8 * i));
    SealedKey key;
    std::string out(kPlainRecordSize, '\0');
    // The answer must be Damaged and not WrongPassword. The password check covers the limits, so a
    // changed limit that got as far as the check would fail there and be reported as a wrong
    // password.
    EXPECT_EQ(support::OpenedHeader(bad.data(), bad.size(), kSealCost, "pw", key, out.data()),
              SealStatus::Damaged);
  }
}

bool AllZero(const std::vector<unsigned char>& bytes) {
  for (unsigned char b : bytes)
    if (b != 0) return false;
  return true;
}

TEST_F(SealedFormat, KeysAreWipedWhenDropped) {
  SealedKey key;
  SealedHeaderFor(header, "password", key);
  ASSERT_TRUE(key.Held());
  // Shows that the key bytes are not zero beforehand; without this the check after Wipe would
  // prove nothing.
  EXPECT_FALSE(AllZero(SealedKeyAccess::Held(key)));
  key.Wipe();
  EXPECT_FALSE(key.Held());
  EXPECT_TRUE(AllZero(SealedKeyAccess::Held(key)));

  // A failed open leaves no key from an earlier diary behind either.
  SealedHeaderFor(header, "password", key);
  // A record of zeros has no magic, so it is refused as damaged. The key passed in still holds the
  // diary sealed just above, and the refusal must clear it.
  std::string record(kSealedRecordSize, '\0');
  std::string fields(kPlainRecordSize, '\0');
  EXPECT_EQ(
      support::OpenedHeader(record.data(), record.size(), kSmallSealCost, "password", key, fields.data()),
      SealStatus::Damaged);
  EXPECT_FALSE(key.Held());
  EXPECT_TRUE(AllZero(SealedKeyAccess::Held(key)));
}

TEST_F(SealedFormat, HeaderFieldsCanBeWrittenAgainUnderTheSameKey) {
  SealedKey key;
  const std::string record = SealedHeaderFor(header, "password", key);
  const std::string changed = Plain("12/21/93", "pass word", "A new description");
  std::string again(kSealedRecordSize, '\0');
  support::Ok(ResealHeader(key, changed.data(), again.data()));
  // These 88 bytes run from the magic to the password check. The entry key comes from the salt,
  // and the diary id is authenticated with each entry, so a change to either would leave the
  // entries already on disk unreadable.
  EXPECT_EQ(again.substr(0, 88), record.substr(0, 88));  // same salt, id and check
  std::string fields(kPlainRecordSize, '\0');
  // Opens the fields with the key already held, without the password or a new derivation. The full
  // opening below shows that the password still works too.
  ASSERT_TRUE(OpenHeaderFields(key, again.data(), fields.data()));
  EXPECT_EQ(fields, changed);
  SealedKey opened;
  ASSERT_EQ(
      support::OpenedHeader(again.data(), again.size(), kSmallSealCost, "password", opened, fields.data()),
      SealStatus::Ok);
  EXPECT_EQ(fields, changed);
  // The header of another diary is not this one's, even with the same password.
  SealedKey other;
  const std::string foreign = SealedHeaderFor(header, "password", other);
  EXPECT_FALSE(OpenHeaderFields(key, foreign.data(), fields.data()));
}

}  // namespace
}  // namespace penwick

namespace penwick {
namespace {

// The three-entry diary of the known-answer test, as plain records: the header first.
std::vector<std::string> KnownAnswerPlainRecords() {
  // Both known-answer tests compare against these records, so changing a text here means writing
  // the stored file again.
  return {Plain("12/21/93", "sesame", "Known-answer diary"),
          Plain("12/22/93", "Beans", "Two rows by the fence."),
          Plain("12/23/93", "Gate", "Mend the gate; order seed potatoes."),
          Plain("12/24/93", "Compost", "Ask the neighbours about sharing the bin.")};
}

std::string KnownAnswerFile() {
  // Must exist before the first seal and last until the final entry, as it supplies the salt,
  // diary id and nonces from a running counter. The order of the seals therefore decides the bytes
  // of the file.
  FixedSealRandomForTest fixed;
  const std::vector<std::string> plain = KnownAnswerPlainRecords();
  SealedKey key;
  std::string file = SealedHeaderFor(plain[0], "sesame", key);
  for (size_t i = 1; i < plain.size(); ++i) file += SealedEntryFor(key, plain[i]);
  return file;
}

// The sealed form must never drift: a diary sealed today opens in every later version. Set
// PENWICK_WRITE_GOLDEN=1 to write the expected file again after an intended change of format.
TEST(SealedKnownAnswer, ThreeEntriesWithFixedSaltAndNoncesMatchTheStoredFile) {
  const std::string path = std::string(PENWICK_TEST_DATA_DIR) + "/sealed-three.cat";
  const std::string file = KnownAnswerFile();
  ASSERT_EQ(file.size(), 4u * kSealedRecordSize);
  // Any value of the variable counts, even an empty one. The temporary stream closes at the end of
  // this statement, so the bytes are on file before they are read back, and in such a run the file
  // is compared with itself.
  if (std::getenv("PENWICK_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << file;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(expected.size(), file.size());
  // Compared byte by byte so that a failure names the place: byte 2800 is record 2, offset 22,
  // which lies in the nonce of the first entry.
  for (size_t i = 0; i < file.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(file[i]), static_cast<unsigned char>(expected[i]))
        << "first difference at byte " << i << " (record " << i / kSealedRecordSize + 1 << ", offset "
        << i % kSealedRecordSize << ")";
}

// The stored file read with nothing but the library and the documented layout, so that the
// description of the format and the code agree.
TEST(SealedKnownAnswer, TheStoredFileOpensByItsDocumentedLayout) {
  std::ifstream in(std::string(PENWICK_TEST_DATA_DIR) + "/sealed-three.cat", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 4u * kSealedRecordSize);
  // The library must be initialised before its other calls. A result of 1 means that it already
  // was, so only a negative one is a failure.
  ASSERT_EQ(sodium_init() >= 0, true);
  const auto* h = reinterpret_cast<const unsigned char*>(file.data());
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PWSEAL\x1a", 8));
  // Reads n bytes as a number stored low byte first, starting from the highest: 00 20 becomes
  // 0x2000, or 8192.
  auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | h[at + i];
    return v;
  };
  EXPECT_EQ(le(8, 4), 1u);
  EXPECT_EQ(le(12, 4), kSmallSealLimits.opslimit);
  EXPECT_EQ(le(16, 8), kSmallSealLimits.memlimit);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h[24 + i], i);  // salt, then the diary id, from the counter
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h[40 + i], 16 + i);

  unsigned char master[32], check[32], headerKey[32], entryKey[32], mac[32];
  // Argon2id turns the password and the 16-byte salt into a master key, which is used only to
  // derive three subkeys, numbered 1 to 3, for the check, the header and the entries.
  ASSERT_EQ(
      crypto_pwhash(master, 32, "sesame", 6, h + 24, le(12, 4), le(16, 8), crypto_pwhash_ALG_ARGON2ID13), 0);
  crypto_kdf_derive_from_key(check, 32, 1, "PWKSEAL1", master);
  crypto_kdf_derive_from_key(headerKey, 32, 2, "PWKSEAL1", master);
  crypto_kdf_derive_from_key(entryKey, 32, 3, "PWKSEAL1", master);
  // The check is a keyed BLAKE2b hash of the first 56 bytes, from magic to diary id, stored right
  // after them. It tells a wrong password without decrypting anything.
  crypto_generichash(mac, 32, h, 56, check, 32);
  EXPECT_EQ(std::memcmp(mac, h + 56, 32), 0);

  const std::vector<std::string> plain = KnownAnswerPlainRecords();
  std::string out(kSealedRecordSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  unsigned long long n = 0;
  // The nonce is at 88 and the sealed fields start at 112, 2650 bytes and a 16-byte tag, which
  // fills the record to 2778. The first 88 bytes are authenticated with them, so the fields cannot
  // be joined to another header's front.
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(o, &n, nullptr, h + 112, 2650 + 16, h, 88, h + 88,
                                                       headerKey),
            0);
  EXPECT_EQ(out.substr(0, n), plain[0]);
  for (size_t r = 1; r < 4; ++r) {
    SCOPED_TRACE(r);
    const unsigned char* e = h + r * kSealedRecordSize;
    // Each entry is authenticated with the magic, the version and the diary id, 8 + 4 + 16 = 28
    // bytes that are not stored in the entry itself. The explicit lengths keep the zero bytes,
    // which would otherwise end the string.
    std::string ad = std::string("\x89PWSEAL\x1a", 8) + std::string("\x01\0\0\0", 4) + file.substr(40, 16);
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(o, &n, nullptr, e + 24, kSealedRecordSize - 24,
                                                         reinterpret_cast<const unsigned char*>(ad.data()),
                                                         ad.size(), e, entryKey),
              0);
    // An entry spends 24 bytes on the nonce and 16 on the tag, which leaves 2738: the 2650 of the
    // plain record and 88 zeros, so that it is as long as a header.
    ASSERT_EQ(n, kSealedRecordSize - 40u);
    EXPECT_EQ(out.substr(0, 2650), plain[r]);
    EXPECT_EQ(out.substr(2650, n - 2650), std::string(n - 2650, '\0'));
  }
}

}  // namespace
}  // namespace penwick
