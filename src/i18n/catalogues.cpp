#include "i18n/catalogues.hpp"

#include <array>

// The catalogues are JSON files kept in i18n/catalogues, built into the program's read-only data.
#ifndef CORVANE_CATALOGUE_DIR
#error "CORVANE_CATALOGUE_DIR names the folder of the catalogues"
#endif

#define CORVANE_CATALOGUE(sym, file)                                    \
  asm(".section .rodata\n"                                              \
      ".global " #sym "_begin\n" #sym "_begin:\n"                     \
      ".incbin \"" CORVANE_CATALOGUE_DIR "/" file "\"\n"               \
      ".global " #sym "_end\n" #sym "_end:\n"                         \
      ".previous\n");                                                   \
  extern "C" const char sym##_begin[];                                  \
  extern "C" const char sym##_end[];

CORVANE_CATALOGUE(corvane_catalogue_0, "en.json")
CORVANE_CATALOGUE(corvane_catalogue_1, "fr.json")
CORVANE_CATALOGUE(corvane_catalogue_2, "ru.json")
CORVANE_CATALOGUE(corvane_catalogue_3, "de.json")
CORVANE_CATALOGUE(corvane_catalogue_4, "zh.json")
CORVANE_CATALOGUE(corvane_catalogue_5, "es.json")
CORVANE_CATALOGUE(corvane_catalogue_6, "uk.json")
CORVANE_CATALOGUE(corvane_catalogue_7, "pl.json")
CORVANE_CATALOGUE(corvane_catalogue_8, "pt-br.json")
CORVANE_CATALOGUE(corvane_catalogue_9, "ja.json")
CORVANE_CATALOGUE(corvane_catalogue_10, "tr.json")
CORVANE_CATALOGUE(corvane_catalogue_11, "ko.json")
CORVANE_CATALOGUE(corvane_catalogue_12, "hr.json")
CORVANE_CATALOGUE(corvane_catalogue_13, "ar.json")
CORVANE_CATALOGUE(corvane_catalogue_14, "hi.json")
CORVANE_CATALOGUE(corvane_catalogue_15, "id.json")
CORVANE_CATALOGUE(corvane_catalogue_16, "pt.json")
CORVANE_CATALOGUE(corvane_catalogue_17, "he.json")
CORVANE_CATALOGUE(corvane_catalogue_18, "hu.json")
CORVANE_CATALOGUE(corvane_catalogue_19, "ro.json")
CORVANE_CATALOGUE(corvane_catalogue_20, "da.json")
CORVANE_CATALOGUE(corvane_catalogue_21, "fi.json")
CORVANE_CATALOGUE(corvane_catalogue_22, "no.json")
CORVANE_CATALOGUE(corvane_catalogue_23, "bg.json")
CORVANE_CATALOGUE(corvane_catalogue_24, "sk.json")
CORVANE_CATALOGUE(corvane_catalogue_25, "lt.json")
CORVANE_CATALOGUE(corvane_catalogue_26, "it.json")
CORVANE_CATALOGUE(corvane_catalogue_27, "nl.json")
CORVANE_CATALOGUE(corvane_catalogue_28, "vi.json")
CORVANE_CATALOGUE(corvane_catalogue_29, "th.json")
CORVANE_CATALOGUE(corvane_catalogue_30, "ur.json")
CORVANE_CATALOGUE(corvane_catalogue_31, "cs.json")
CORVANE_CATALOGUE(corvane_catalogue_32, "sv.json")
CORVANE_CATALOGUE(corvane_catalogue_33, "el.json")
CORVANE_CATALOGUE(corvane_catalogue_34, "fa.json")
CORVANE_CATALOGUE(corvane_catalogue_35, "ca.json")
CORVANE_CATALOGUE(corvane_catalogue_36, "et.json")
CORVANE_CATALOGUE(corvane_catalogue_37, "lv.json")
CORVANE_CATALOGUE(corvane_catalogue_38, "sl.json")
CORVANE_CATALOGUE(corvane_catalogue_39, "sr.json")
CORVANE_CATALOGUE(corvane_catalogue_40, "is.json")
CORVANE_CATALOGUE(corvane_catalogue_41, "af.json")
CORVANE_CATALOGUE(corvane_catalogue_42, "ms.json")
CORVANE_CATALOGUE(corvane_catalogue_43, "be.json")
CORVANE_CATALOGUE(corvane_catalogue_44, "az.json")
CORVANE_CATALOGUE(corvane_catalogue_45, "uz.json")
CORVANE_CATALOGUE(corvane_catalogue_46, "kk.json")
CORVANE_CATALOGUE(corvane_catalogue_47, "ka.json")
CORVANE_CATALOGUE(corvane_catalogue_48, "hy.json")
CORVANE_CATALOGUE(corvane_catalogue_49, "bs.json")
CORVANE_CATALOGUE(corvane_catalogue_50, "mk.json")
CORVANE_CATALOGUE(corvane_catalogue_51, "sq.json")
CORVANE_CATALOGUE(corvane_catalogue_52, "cy.json")
CORVANE_CATALOGUE(corvane_catalogue_53, "ga.json")
CORVANE_CATALOGUE(corvane_catalogue_54, "eu.json")
CORVANE_CATALOGUE(corvane_catalogue_55, "gl.json")
CORVANE_CATALOGUE(corvane_catalogue_56, "fil.json")
CORVANE_CATALOGUE(corvane_catalogue_57, "ta.json")
CORVANE_CATALOGUE(corvane_catalogue_58, "mn.json")
CORVANE_CATALOGUE(corvane_catalogue_59, "lo.json")
CORVANE_CATALOGUE(corvane_catalogue_60, "so.json")
CORVANE_CATALOGUE(corvane_catalogue_61, "fy.json")
CORVANE_CATALOGUE(corvane_catalogue_62, "gd.json")
CORVANE_CATALOGUE(corvane_catalogue_63, "lb.json")
CORVANE_CATALOGUE(corvane_catalogue_64, "ky.json")
CORVANE_CATALOGUE(corvane_catalogue_65, "kn.json")
CORVANE_CATALOGUE(corvane_catalogue_66, "mt.json")
CORVANE_CATALOGUE(corvane_catalogue_67, "eo.json")
CORVANE_CATALOGUE(corvane_catalogue_68, "haw.json")
CORVANE_CATALOGUE(corvane_catalogue_69, "ig.json")
CORVANE_CATALOGUE(corvane_catalogue_70, "la.json")
CORVANE_CATALOGUE(corvane_catalogue_71, "tt.json")
CORVANE_CATALOGUE(corvane_catalogue_72, "yi.json")
CORVANE_CATALOGUE(corvane_catalogue_73, "yo.json")
CORVANE_CATALOGUE(corvane_catalogue_74, "zu.json")
CORVANE_CATALOGUE(corvane_catalogue_75, "ba.json")
CORVANE_CATALOGUE(corvane_catalogue_76, "br.json")
CORVANE_CATALOGUE(corvane_catalogue_77, "cv.json")
CORVANE_CATALOGUE(corvane_catalogue_78, "fo.json")
CORVANE_CATALOGUE(corvane_catalogue_79, "fur.json")
CORVANE_CATALOGUE(corvane_catalogue_80, "li.json")
CORVANE_CATALOGUE(corvane_catalogue_81, "lmo.json")
CORVANE_CATALOGUE(corvane_catalogue_82, "oc.json")
CORVANE_CATALOGUE(corvane_catalogue_83, "sah.json")
CORVANE_CATALOGUE(corvane_catalogue_84, "se.json")
CORVANE_CATALOGUE(corvane_catalogue_85, "szl.json")
CORVANE_CATALOGUE(corvane_catalogue_86, "vec.json")

namespace corvane::i18n {
namespace {

struct Stored {
  const char* begin;
  const char* end;
};

const std::array<Stored, 87> stored = {{
    {corvane_catalogue_0_begin, corvane_catalogue_0_end},
    {corvane_catalogue_1_begin, corvane_catalogue_1_end},
    {corvane_catalogue_2_begin, corvane_catalogue_2_end},
    {corvane_catalogue_3_begin, corvane_catalogue_3_end},
    {corvane_catalogue_4_begin, corvane_catalogue_4_end},
    {corvane_catalogue_5_begin, corvane_catalogue_5_end},
    {corvane_catalogue_6_begin, corvane_catalogue_6_end},
    {corvane_catalogue_7_begin, corvane_catalogue_7_end},
    {corvane_catalogue_8_begin, corvane_catalogue_8_end},
    {corvane_catalogue_9_begin, corvane_catalogue_9_end},
    {corvane_catalogue_10_begin, corvane_catalogue_10_end},
    {corvane_catalogue_11_begin, corvane_catalogue_11_end},
    {corvane_catalogue_12_begin, corvane_catalogue_12_end},
    {corvane_catalogue_13_begin, corvane_catalogue_13_end},
    {corvane_catalogue_14_begin, corvane_catalogue_14_end},
    {corvane_catalogue_15_begin, corvane_catalogue_15_end},
    {corvane_catalogue_16_begin, corvane_catalogue_16_end},
    {corvane_catalogue_17_begin, corvane_catalogue_17_end},
    {corvane_catalogue_18_begin, corvane_catalogue_18_end},
    {corvane_catalogue_19_begin, corvane_catalogue_19_end},
    {corvane_catalogue_20_begin, corvane_catalogue_20_end},
    {corvane_catalogue_21_begin, corvane_catalogue_21_end},
    {corvane_catalogue_22_begin, corvane_catalogue_22_end},
    {corvane_catalogue_23_begin, corvane_catalogue_23_end},
    {corvane_catalogue_24_begin, corvane_catalogue_24_end},
    {corvane_catalogue_25_begin, corvane_catalogue_25_end},
    {corvane_catalogue_26_begin, corvane_catalogue_26_end},
    {corvane_catalogue_27_begin, corvane_catalogue_27_end},
    {corvane_catalogue_28_begin, corvane_catalogue_28_end},
    {corvane_catalogue_29_begin, corvane_catalogue_29_end},
    {corvane_catalogue_30_begin, corvane_catalogue_30_end},
    {corvane_catalogue_31_begin, corvane_catalogue_31_end},
    {corvane_catalogue_32_begin, corvane_catalogue_32_end},
    {corvane_catalogue_33_begin, corvane_catalogue_33_end},
    {corvane_catalogue_34_begin, corvane_catalogue_34_end},
    {corvane_catalogue_35_begin, corvane_catalogue_35_end},
    {corvane_catalogue_36_begin, corvane_catalogue_36_end},
    {corvane_catalogue_37_begin, corvane_catalogue_37_end},
    {corvane_catalogue_38_begin, corvane_catalogue_38_end},
    {corvane_catalogue_39_begin, corvane_catalogue_39_end},
    {corvane_catalogue_40_begin, corvane_catalogue_40_end},
    {corvane_catalogue_41_begin, corvane_catalogue_41_end},
    {corvane_catalogue_42_begin, corvane_catalogue_42_end},
    {corvane_catalogue_43_begin, corvane_catalogue_43_end},
    {corvane_catalogue_44_begin, corvane_catalogue_44_end},
    {corvane_catalogue_45_begin, corvane_catalogue_45_end},
    {corvane_catalogue_46_begin, corvane_catalogue_46_end},
    {corvane_catalogue_47_begin, corvane_catalogue_47_end},
    {corvane_catalogue_48_begin, corvane_catalogue_48_end},
    {corvane_catalogue_49_begin, corvane_catalogue_49_end},
    {corvane_catalogue_50_begin, corvane_catalogue_50_end},
    {corvane_catalogue_51_begin, corvane_catalogue_51_end},
    {corvane_catalogue_52_begin, corvane_catalogue_52_end},
    {corvane_catalogue_53_begin, corvane_catalogue_53_end},
    {corvane_catalogue_54_begin, corvane_catalogue_54_end},
    {corvane_catalogue_55_begin, corvane_catalogue_55_end},
    {corvane_catalogue_56_begin, corvane_catalogue_56_end},
    {corvane_catalogue_57_begin, corvane_catalogue_57_end},
    {corvane_catalogue_58_begin, corvane_catalogue_58_end},
    {corvane_catalogue_59_begin, corvane_catalogue_59_end},
    {corvane_catalogue_60_begin, corvane_catalogue_60_end},
    {corvane_catalogue_61_begin, corvane_catalogue_61_end},
    {corvane_catalogue_62_begin, corvane_catalogue_62_end},
    {corvane_catalogue_63_begin, corvane_catalogue_63_end},
    {corvane_catalogue_64_begin, corvane_catalogue_64_end},
    {corvane_catalogue_65_begin, corvane_catalogue_65_end},
    {corvane_catalogue_66_begin, corvane_catalogue_66_end},
    {corvane_catalogue_67_begin, corvane_catalogue_67_end},
    {corvane_catalogue_68_begin, corvane_catalogue_68_end},
    {corvane_catalogue_69_begin, corvane_catalogue_69_end},
    {corvane_catalogue_70_begin, corvane_catalogue_70_end},
    {corvane_catalogue_71_begin, corvane_catalogue_71_end},
    {corvane_catalogue_72_begin, corvane_catalogue_72_end},
    {corvane_catalogue_73_begin, corvane_catalogue_73_end},
    {corvane_catalogue_74_begin, corvane_catalogue_74_end},
    {corvane_catalogue_75_begin, corvane_catalogue_75_end},
    {corvane_catalogue_76_begin, corvane_catalogue_76_end},
    {corvane_catalogue_77_begin, corvane_catalogue_77_end},
    {corvane_catalogue_78_begin, corvane_catalogue_78_end},
    {corvane_catalogue_79_begin, corvane_catalogue_79_end},
    {corvane_catalogue_80_begin, corvane_catalogue_80_end},
    {corvane_catalogue_81_begin, corvane_catalogue_81_end},
    {corvane_catalogue_82_begin, corvane_catalogue_82_end},
    {corvane_catalogue_83_begin, corvane_catalogue_83_end},
    {corvane_catalogue_84_begin, corvane_catalogue_84_end},
    {corvane_catalogue_85_begin, corvane_catalogue_85_end},
    {corvane_catalogue_86_begin, corvane_catalogue_86_end},
}};

}  // namespace

std::string_view stored_catalogue(std::uint8_t index) {
  if (index >= stored.size()) return {};
  const auto& s = stored[index];
  return {s.begin, static_cast<std::size_t>(s.end - s.begin)};
}

}  // namespace corvane::i18n
