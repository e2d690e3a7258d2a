// The program and the dialogs library share one copy of every process-wide
// object: what the program sets (the clock, the random source, the locale,
// the suite folder, the help window), Facets sees. Each object is reached the
// way Facets' own code reaches it: the symbol resolved in the library's scope
// (its own definitions first, then the libraries it was linked with).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "facets/FacetsApi.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModalScript.h"
#include "settings/SuiteFolder.h"
#include "support/FixedClock.h"
#include "support/TempDir.h"

namespace orv {
namespace {

void* FacetsScope() {
  static void* handle = ::dlopen(ORV_FACETS_FILE, RTLD_LAZY | RTLD_NOLOAD);
  return handle;
}

// The function `symbol` (a mangled name) as Facets resolves it; null when the
// library's scope has no such definition.
template <class F>
F* AsFacetsSeesIt(const char* symbol) {
  return reinterpret_cast<F*>(::dlsym(FacetsScope(), symbol));
}

TEST(OneCopy, WhatTheProgramSetsTheDialogsLibrarySees) {
  ASSERT_NE(FacetsScope(), nullptr) << "the test program does not load " << ORV_FACETS_FILE;

  {
    SCOPED_TRACE("the clock");
    auto* current = AsFacetsSeesIt<const Clock&()>("_ZN3orv12CurrentClockEv");
    ASSERT_NE(current, nullptr);
    {
      test::FixedClock stopped({2031, 5, 17, 9, 30, 0, 0});
      EXPECT_EQ(&current(), &stopped);
      EXPECT_EQ(current().Now().Year, 2031);
    }
    EXPECT_EQ(&current(), &CurrentClock());
  }
  {
    SCOPED_TRACE("the random source");
    auto* rng = AsFacetsSeesIt<RandomSource&()>("_ZN3orv3RngEv");
    ASSERT_NE(rng, nullptr);
    ASSERT_EQ(&rng(), &Rng());
    Rng().Seed(20310517);
    RandomSource same(20310517);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rng().Below(1000), same.Below(1000));
  }
  {
    SCOPED_TRACE("the locale");
    auto* locale = AsFacetsSeesIt<const LocaleFormats&()>("_ZN3orv6LocaleEv");
    ASSERT_NE(locale, nullptr);
    const LocaleFormats saved = Locale();
    LocaleFormats german;
    german.DecimalSeparator = ',';
    german.ShortDateFormat = "%d.%m.%y";
    SetLocale(german);
    EXPECT_EQ(locale().DecimalSeparator, ',');
    EXPECT_EQ(locale().ShortDateFormat, "%d.%m.%y");
    SetLocale(saved);
  }
  {
    SCOPED_TRACE("the suite folder");
    auto* suiteFolder = AsFacetsSeesIt<std::string()>("_ZN3orv11SuiteFolderB5cxx11Ev");
    ASSERT_NE(suiteFolder, nullptr);
    test::TempDir home;
    SetSuiteFolderOverride(home.path().string());
    const std::string seen = suiteFolder();
    SetSuiteFolderOverride("");
    EXPECT_EQ(seen, IncludeBackslash(home.path().string()));
  }
}

TEST(OneCopy, TheHelpWindowOpenedByADialogIsTheProgramsOwn) {
  ASSERT_EQ(THelpWindow::Existing(), nullptr);
  test::TModalScript script;
  script.On("fAbout", [](QWidget* w) {
    test::Press(w, "btnMore");  // opens the help from inside Facets
    test::Press(w, "btnClose");
  });
  ShowAbout(nullptr);
  ASSERT_TRUE(script.Finished());
  THelpWindow* help = THelpWindow::Existing();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  help->close();
}

}  // namespace
}  // namespace orv
