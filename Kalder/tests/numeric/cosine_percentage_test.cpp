// The cosine percentage through the library's own cosine and arc cosine: fixed
// tables, so that every platform runs the same cases against the same bits.
//
// reference is the correctly rounded cos(x) or acos(p / 100.0), from 420-digit
// arithmetic done once, offline; ulps is where this library's result lies from
// it, in steps along the doubles (+1: the next double up). The tables pin the
// exact bits on every platform and show the stated bound: never more than one
// step from the correctly rounded value.
#include <kalder/Kalder.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "bits.h"

namespace {

using kalder_test::SameDouble;
using kalder_test::Show;

struct Case {
  double in;         // radians for the cosine, percent for the arc cosine
  double reference;  // correctly rounded cos(in), or acos(in / 100.0)
  int ulps;          // this library's result, in steps from reference
};

constexpr Case kCosine[] = {
    // Small angles, the edge of the first octant, 60 degrees, a few turns.
    {0x0p+0, 0x1p+0, 0},
    {0x1p-28, 0x1p+0, 0},
    {0x1p-27, 0x1p+0, 0},
    {0x1p-1, 0x1.c1528065b7d5p-1, 0},
    {0x1p+0, 0x1.14a280fb5068cp-1, 0},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1, 0},
    {0x1.921fb54442d19p-1, 0x1.6a09e667f3bccp-1, 0},
    {0x1.0c152382d7365p+0, 0x1.0000000000001p-1, 0},
    {0x1p+1, -0x1.aa22657537205p-2, 0},
    {0x1.8p+1, -0x1.fae04be85e5d2p-1, 0},
    {0x1.921fb54442d18p+1, -0x1p+0, 0},
    {0x1p+2, -0x1.4eaa606db24c1p-1, 0},
    {0x1.8p+2, 0x1.eb9b7097822f5p-1, 0},
    {0x1.4p+3, -0x1.ad9ac890c6b1fp-1, 0},
    {0x1.9p+6, 0x1.b981dbf665fdfp-1, 0},
    {0x1.f4p+9, 0x1.1ff026793f1bbp-1, 0},
    {-0x1p+0, 0x1.14a280fb5068cp-1, 0},
    {-0x1.9p+6, 0x1.b981dbf665fdfp-1, 0},
    // The doubles nearest n * pi/2: the remainder is tiny and must keep its digits.
    {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, 0},
    {0x1.921fb54442d18p+1, -0x1p+0, 0},
    {0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53, 0},
    {0x1.921fb54442d18p+2, 0x1p+0, 0},
    {0x1.f6a7a2955385ep+3, -0x1p+0, 0},
    {0x1.3a28c59d5433bp+7, 0x1p+0, 0},
    {0x1.88b2f704a940ap+10, 0x1p+0, 0},
    {0x1.92843d3193e24p+10, -0x1.cd570435edee2p-44, 0},
    {0x1.921e23248d8d4p+16, -0x1.9805233b8a3cap-40, 0},
    {0x1.921f83004c29p+19, 0x1.f85380360d4b7p-36, 0},
    {0x1.921fb54442d18p+19, 0x1p+0, 0},
    {0x1.921fe788397a1p+19, -0x1.9e22f304dbb2dp-36, 0},
    {0x1.921fb5444787ep+40, -0x1.c4ab2a99228f9p-15, 0},
    {0x1.921fb54442d18p+60, 0x1.6f22bc9948f49p-4, 0},
    // Either side of the switch from the three-piece reduction to the bits of 2/pi.
    {0x1.921fb54442d17p+19, 0x1p+0, 0},
    {0x1.921fb54442d18p+19, 0x1p+0, 0},
    {0x1.921fb54442d19p+19, 0x1p+0, 0},
    // Large angles, up to the largest double; 6381956970095103 * 2^797 is the double
    // closest to a multiple of pi/2 (a remainder near 2^-61). The last row is one
    // where the result is a neighbour of the correctly rounded cosine.
    {0x1.152d08p+26, 0x1.047895d7d6ca7p-1, 0},
    {0x1.312dp+23, -0x1.d085be7a8f4a1p-1, 0},
    {0x1.dcd65p+29, 0x1.acff8c7364234p-1, 0},
    {0x1.c6bf52634p+49, -0x1.06c154609d33fp-1, 0},
    {0x1.0000000000001p+53, 0x1.fbd5b0b6def11p-1, 0},
    {0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1, 0},
    {-0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1, 0},
    {0x1.249ad2594c37dp+332, 0x1.d9757496841f5p-1, 0},
    {0x1.4e718d7d7625ap+664, 0x1.87b4df51f679ep-1, 0},
    {0x1.7e43c8800759cp+996, -0x1.2699022adc4c1p-1, 0},
    {0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1, 0},
    {0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61, 0},
    {0x1.7906b169b2a0cp+3, 0x1.6a6f4a86fd181p-1, -1},
    // Random magnitudes from 2^-20 to 2^1001.
    {0x1.aaecf7919403dp+499, 0x1.8fc74a5b5067cp-1, 0},
    {0x1.aa17f04230584p+549, -0x1.53ec896679574p-2, 0},
    {0x1.bb46961939fabp+85, 0x1.fe4585e9443bep-1, 0},
    {0x1.19f7e623c3928p+151, 0x1.de4e5a98078efp-1, 0},
    {0x1.f941e971b2466p+646, -0x1.eba57fc0d6b15p-1, 0},
    {0x1.461ea1106c37cp+8, 0x1.a4d513b016ba7p-1, 0},
    {0x1.b5379f5f1680ep+328, 0x1.f912c77d8329fp-7, 0},
    {0x1.0ba48bf4ad2d4p+286, -0x1.36dc94693f5e1p-3, 0},
    {0x1.8205a52142765p+57, -0x1.51a80821f00f7p-1, 0},
    {0x1.d87d0bafbfbc7p+949, 0x1.ffd78896eaca4p-1, 0},
    {0x1.ed91bdf09d014p+864, 0x1.c3a17f7b9f0bp-1, 0},
    {0x1.83fd2eb1148a6p+12, 0x1.ffa72e9ce2444p-1, 0},
    {0x1.a215c0e94a85ap+330, 0x1.eb1460c131f38p-1, 0},
    {0x1.c06174426138p+711, 0x1.eabb1e091d6f7p-1, 0},
    {0x1.bba3e345b0568p+238, 0x1.dc59d0df2a928p-3, 0},
    {0x1.aee00e0d884bap+295, 0x1.804f2e37aeee4p-2, 0},
    {0x1.fc4503deb2226p+507, 0x1.6711dfa57db49p-3, 0},
    {0x1.059a126319b04p+990, 0x1.166abb0a0319p-2, 0},
    {0x1.a512b7f7dc5ddp+872, -0x1.ee232b8e98878p-1, 0},
    {0x1.7e0538226f926p+620, -0x1.cd1033211c60ap-3, 0},
    {0x1.77efa520167dbp+11, -0x1.1b2d8cf53b82fp-1, 0},
    {0x1.757f9d5f0c34ep+197, 0x1.4bd0ce86f4187p-2, 0},
    {0x1.9369ae4b7d2bep+641, 0x1.70178b6995c4dp-3, 0},
    {0x1.6b89001994232p+282, 0x1.f1f2ac1efa01p-1, 0},
};

constexpr Case kArcCosine[] = {
    // 0, tiny, the branch points at 50 and the ends at 100 of either sign.
    {0x0p+0, 0x1.921fb54442d18p+0, 0},
    {0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0, 0},
    {-0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0, 0},
    {0x1.203af9ee75616p-50, 0x1.921fb54442d18p+0, 0},
    {-0x1.203af9ee75616p-50, 0x1.921fb54442d18p+0, 0},
    {0x1.4p+3, 0x1.787b22ce3f59p+0, 0},
    {-0x1.4p+3, 0x1.abc447ba464a1p+0, 0},
    {0x1.0a66666666666p+5, 0x1.3b37534d91ad7p+0, 0},
    {0x1.8ffffffffffffp+5, 0x1.0c152382d7366p+0, 0},
    {0x1.9p+5, 0x1.0c152382d7366p+0, 0},
    {-0x1.9p+5, 0x1.0c152382d7366p+1, 0},
    {0x1.9000000000001p+5, 0x1.0c152382d7365p+0, 0},
    {0x1.1ad70a3d70a3dp+6, 0x1.9220f70dbbd73p-1, 0},
    {-0x1.1ad70a3d70a3dp+6, 0x1.2d977780d3dbbp+1, 0},
    {0x1.68p+6, 0x1.cdd9f8f922e98p-2, 0},
    {-0x1.68p+6, 0x1.586476251e745p+1, 0},
    {0x1.8cp+6, 0x1.21df72882bfd8p-3, 0},
    {0x1.8ffffffffffffp+6, 0x1p-26, 0},
    {-0x1.8ffffffffffffp+6, 0x1.921fb52442d18p+1, 0},
    {0x1.9p+6, 0x0p+0, 0},
    {-0x1.9p+6, 0x1.921fb54442d18p+1, 0},
    {0x1.8fffffffffff9p+6, 0x1.8000000000001p-25, 0},
    // Random percentages; the last two results are neighbours of the correctly
    // rounded ones.
    {0x1.8b87b88d5c0b8p+5, 0x1.0dbb2c482de3bp+0, 0},
    {-0x1.881890b325035p+5, 0x1.0aa0852228759p+1, 0},
    {0x1.7b3e879c733dp+5, 0x1.13b014324bc64p+0, 0},
    {-0x1.7ed12adf72b41p+6, 0x1.6c784ab03b885p+1, 0},
    {0x1.24c48f317449cp+4, 0x1.6303fe10ba3b6p+0, 0},
    {0x1.769a06c489ae8p+5, 0x1.155f4223507c1p+0, 0},
    {-0x1.4a4b8b94bacfcp+6, 0x1.456a41d86cd2fp+1, 0},
    {0x1.48d406070c6cp+2, 0x1.84f7061d80e36p+0, 0},
    {0x1.d38a587f7a348p+3, 0x1.6c9614ee34b78p+0, 0},
    {0x1.649ca18135c26p+6, 0x1.e15e12aa112d8p-2, 0},
    {0x1.563c0e22a35d8p+4, 0x1.5af0a03786449p+0, 0},
    {0x1.29cd80584067p+5, 0x1.3079ef291f0dep+0, 0},
    {-0x1.4a9d871220024p+4, 0x1.c767fb5000a86p+0, 0},
    {0x1.da0f764fa81f8p+5, 0x1.df82ae99ca9c5p-1, 0},
    {-0x1.3fd1d68abb318p+5, 0x1.fb68c273f0a9bp+0, 1},
    {0x1.b51dd61e7cf3p+5, 0x1.fc48a331dba83p-1, -1},
};

template <std::size_t N>
constexpr bool WithinOneStep(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    if (c.ulps < -1 || c.ulps > 1) return false;
  }
  return true;
}
static_assert(WithinOneStep(kCosine) && WithinOneStep(kArcCosine), "the bound stated in Kalder.h");

double Stepped(double d, int ulps) {
  const double toward = ulps > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  for (int i = 0; i < (ulps < 0 ? -ulps : ulps); ++i) d = std::nextafter(d, toward);
  return d;
}

TEST(CosinePercentage, CosineTable) {
  for (const Case& c : kCosine) {
    const double want = Stepped(c.reference, c.ulps) * 100.0;
    EXPECT_TRUE(SameDouble(ConvRadToPerc(c.in), want)) << "ConvRadToPerc(" << Show(c.in) << ")";
    EXPECT_TRUE(SameDouble(ConvRadToPerc(-c.in), want)) << "ConvRadToPerc(" << Show(-c.in) << ")";
  }
}

TEST(CosinePercentage, ArcCosineTable) {
  for (const Case& c : kArcCosine) {
    EXPECT_TRUE(SameDouble(ConvPercToRad(c.in), Stepped(c.reference, c.ulps))) << "ConvPercToRad(" << Show(c.in) << ")";
  }
}

TEST(CosinePercentage, OutsideTheDomain) {
  const double inf = std::numeric_limits<double>::infinity();
  const double outside[] = {std::nextafter(100.0, inf), -std::nextafter(100.0, inf), 1e300, inf, -inf,
                            std::numeric_limits<double>::quiet_NaN()};
  for (double p : outside) EXPECT_TRUE(std::isnan(ConvPercToRad(p))) << Show(p);
  EXPECT_TRUE(std::isnan(ConvRadToPerc(inf)));
  EXPECT_TRUE(std::isnan(ConvRadToPerc(-inf)));
  EXPECT_TRUE(std::isnan(ConvRadToPerc(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
