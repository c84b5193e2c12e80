// Sealed diary files for scenario tests, written and read with the format's own calls, and a
// fixture whose diaries are sealed with the smallest key-derivation limits.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "appfixture.h"
#include "diary/sealedformat.h"
#include "support/diarycalls.h"

namespace penwick::apptest {

inline std::string Plain(const Rec& r) {
  auto fit = [](std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
  };
  return fit(r.date, 8) + fit(r.heading, 20) + fit(r.text, 2622);
}

// A sealed diary of these records (the header first) under password.
inline void WriteSealedDiary(const std::string& name, const std::string& password,
                             const std::vector<Rec>& records) {
  SealedKey key;
  std::string file(kSealedRecordSize, '\0');
  ASSERT_TRUE(
      support::Ok(SealHeader(Plain(records[0]).data(), password, kSmallSealLimits, key, file.data())));
  std::string record(kSealedRecordSize, '\0');
  for (size_t i = 1; i < records.size(); ++i) {
    support::Ok(SealEntry(key, Plain(records[i]).data(), record.data()));
    file += record;
  }
  std::ofstream(name, std::ios::binary | std::ios::trunc) << file;
}

// Every record of a sealed diary in the clear, trailing blanks dropped; {"damaged"} for one
// that does not open.
inline std::vector<Rec> ReadSealedDiary(const std::string& name, const std::string& password) {
  const std::string bytes = FileBytes(name);
  std::vector<Rec> records;
  SealedKey key;
  std::string plain(kPlainRecordSize, '\0');
  EXPECT_EQ(support::OpenedHeader(bytes.data(), bytes.size(), kSmallSealCost, password, key, plain.data()),
            SealStatus::Ok);
  auto rec = [&] {
    return Rec{Trimmed(plain.substr(0, 8)), Trimmed(plain.substr(8, 20)), Trimmed(plain.substr(28))};
  };
  records.push_back(rec());
  for (size_t at = kSealedRecordSize; at < bytes.size(); at += kSealedRecordSize) {
    if (at + kSealedRecordSize <= bytes.size() && OpenEntry(key, bytes.data() + at, plain.data()))
      records.push_back(rec());
    else
      records.push_back({"damaged", "", ""});
  }
  return records;
}

class SealedTest : public AppTest {
 protected:
  SealedTest() { smallSealLimits = true; }
};

}  // namespace penwick::apptest
