// Random record ids.
#include "plataforma/bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using std::string;

bool es_hex_minuscula(const string& s) {
  return s.find_first_not_of("0123456789abcdef") == string::npos;
}

TEST(NuevoId, TreintaYDosCifrasHexAlAzar) {
  std::set<string> vistos;
  for (int i = 0; i < 64; ++i) {
    const string id = plataforma::nuevo_id();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_TRUE(es_hex_minuscula(id)) << id;
    vistos.insert(id);
  }
  EXPECT_EQ(vistos.size(), 64u);
}

TEST(NuevoId, ConPrefijoLleva24Cifras) {
  struct Caso {
    const char* prefijo;
    std::size_t largo;
  };
  const Caso casos[] = {{"ct_", 27}, {"cv_", 27}, {"msg_", 28}, {"ho_", 27}};
  for (const Caso& c : casos) {
    const string id = plataforma::nuevo_id_con_prefijo(c.prefijo);
    EXPECT_EQ(id.size(), c.largo) << id;
    EXPECT_EQ(id.rfind(c.prefijo, 0), 0u) << id;
    EXPECT_TRUE(es_hex_minuscula(id.substr(std::string_view(c.prefijo).size()))) << id;
  }
  EXPECT_NE(plataforma::nuevo_id_con_prefijo("cv_"), plataforma::nuevo_id_con_prefijo("cv_"));
}

}  // namespace
