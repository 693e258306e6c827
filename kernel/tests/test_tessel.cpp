// The engine options object, and the kernel's per-thread random numbers.

#include <gtest/gtest.h>

#include <thread>

#include "tessel/Kernel.h"

// Pins the six evaluation defaults and the fixed score and window constants. Each side's search
// start is the negation of its limit, and both lie twenty times beyond the win values. A mate
// scored as 10000 times the remaining depth therefore stays strictly inside the window up to depth
// 19, since 190000 < 200000.
TEST(Tessel, DefaultsConstantsAndVersion)
{
    Tessel t;
    EXPECT_EQ(t.GetBewertungOptionWert("Schlag Schach Zuege"), 2.0);
    EXPECT_EQ(t.GetBewertungOptionWert("Material Faktor"), 25.0);
    EXPECT_EQ(t.GetBewertungOptionWert("Anzahl Zuege Damen Negation"), 15.0);
    EXPECT_EQ(t.GetBewertungOptionWert("Material Endspiel Modus"), 4.0);
    EXPECT_EQ(t.GetBewertungOptionWert("Abstand Koenig Brettrand"), 0.5);
    EXPECT_EQ(t.GetBewertungOptionWert("Abstand Koenige"), 0.4);
    EXPECT_EQ(t.SiegWertWeiss, 10000.0);
    EXPECT_EQ(t.SiegWertSchwarz, -10000.0);
    EXPECT_EQ(t.SuchGrenzeWeiss, 200000.0);
    EXPECT_EQ(t.SuchStartWeiss, -200000.0);
    EXPECT_EQ(t.SuchGrenzeSchwarz, -200000.0);
    EXPECT_EQ(t.SuchStartSchwarz, 200000.0);
    EXPECT_EQ(t.TesselVersion(), "6.1.0.1");
    // Byte-wise name order, not insertion order.
    std::vector<std::string> const erwartet = {"Abstand Koenig Brettrand", "Abstand Koenige",
                                               "Anzahl Zuege Damen Negation", "Material Endspiel Modus",
                                               "Material Faktor", "Schlag Schach Zuege"};
    // The vector is compared whole, so order counts. "Abstand Koenig Brettrand" comes before
    // "Abstand Koenige" because the space after "Koenig" sorts below the byte 'e'.
    EXPECT_EQ(t.GetBewertungOptionStrings(), erwartet);
}

// Option lookup is by exact, case-sensitive name. A wrong case such as "faktor" counts as an
// unknown name, not as a near match.
TEST(Tessel, NamesMatchExactlyAndUnknownNamesChangeNothing)
{
    Tessel t;
    // An unknown name reads as 0.0. By the value alone, a caller cannot tell it from an option
    // that holds 0.0.
    EXPECT_EQ(t.GetBewertungOptionWert("Material faktor"), 0.0);
    EXPECT_FALSE(t.SetBewertungOptionWert("Material faktor", 3.0));
    EXPECT_FALSE(t.ReSetBewertungOptionWert("Material faktor"));
    EXPECT_EQ(t.GetBewertungOptionStrings().size(), 6u);
    // Equality with a fresh object shows that neither failed call added an entry or changed a
    // value.
    EXPECT_EQ(t, Tessel());

    EXPECT_TRUE(t.SetBewertungOptionWert("Material Faktor", 30.0));
    EXPECT_EQ(t.GetBewertungOptionWert("Material Faktor"), 30.0);
    EXPECT_TRUE(t.SetBewertungOptionWert("Abstand Koenige", -1.5));  // any double is accepted
    EXPECT_EQ(t.GetBewertungOptionWert("Abstand Koenige"), -1.5);
    // Reset goes back to the built-in default of 25.0, not to the value held before the last set.
    EXPECT_TRUE(t.ReSetBewertungOptionWert("Material Faktor"));
    EXPECT_EQ(t.GetBewertungOptionWert("Material Faktor"), 25.0);
}

// Equality compares the option values. Copy construction and assignment both take over every
// value.
TEST(Tessel, EqualityCopyAndAssignment)
{
    Tessel a, b;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.SetBewertungOptionWert("Schlag Schach Zuege", 0.0));
    EXPECT_TRUE(a != b);
    Tessel c(b);
    EXPECT_TRUE(c == b);
    a = b;
    EXPECT_TRUE(a == b);
    // Self-assignment must leave the values intact rather than clearing them.
    a = a;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.SetBewertungOptionWert("Schlag Schach Zuege", 2.0));
    EXPECT_TRUE(b == Tessel());
    // b went back to the defaults, but a still holds the 0.0 it got by assignment, so each object
    // keeps its own values.
    EXPECT_TRUE(a != b);  // a copy does not follow the original
}

// Every draw lies in 0..32767, and reseeding with the same value restarts the exact sequence.
TEST(Zufall, RuntimeRangeAndRepeatableSeed)
{
    TesselZufallStart(1);
    std::vector<int> erste;
    for (int i = 0; i < 1000; ++i)
    {
        int r = TesselZufall();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        erste.push_back(r);
    }
    // The classic runtime generator seeded with 1 starts 41, 18467, 6334.
    EXPECT_EQ(erste[0], 41);
    EXPECT_EQ(erste[1], 18467);
    EXPECT_EQ(erste[2], 6334);
    // The second pass compares all 1000 draws, not only the first three.
    TesselZufallStart(1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(TesselZufall(), erste[i]);
}

// Seeding and drawing in one thread must not touch another thread's generator state.
TEST(Zufall, EachThreadHasItsOwnGenerator)
{
    TesselZufallStart(7);
    int hier = TesselZufall();
    int dort = -1;
    // The worker seeds with the same 7, so its first draw matches this thread's first draw. Its
    // 100 further draws feed the check that follows the join.
    std::thread t([&dort] {
        TesselZufallStart(7);
        dort = TesselZufall();
        for (int i = 0; i < 100; ++i)
            TesselZufall();
    });
    t.join();
    EXPECT_EQ(hier, dort);
    // The other thread's draws did not advance this thread's sequence.
    TesselZufallStart(7);
    TesselZufall();
    int zweite = TesselZufall();
    TesselZufallStart(7);
    TesselZufall();
    // A draw in a separate thread sits between this thread's first and second draws. The second
    // draw must still equal zweite.
    std::thread([] { TesselZufall(); }).join();
    EXPECT_EQ(TesselZufall(), zweite);
}

namespace
{
// The hook writes what reached it here, and the test clears it before the standard-error case.
std::string gemeldet;
// Receives the text first and the title second, and stores them as "title: text", the same shape
// the standard-error path prints.
void hook(std::string const& text, std::string const& titel)
{
    gemeldet = titel + ": " + text;
}
} // namespace

TEST(Meldung, GoesThroughTheInstalledHookOrToStandardError)
{
    // With a hook installed, the message is handed to it and the getter returns the same function
    // pointer.
    SetTesselMeldungsHook(hook);
    EXPECT_EQ(GetTesselMeldungsHook(), &hook);
    TesselMeldung("Fehler in Tessel (6.1.0.1) Zeile 701", "Tessel");
    EXPECT_EQ(gemeldet, "Tessel: Fehler in Tessel (6.1.0.1) Zeile 701");

    // nullptr removes the hook. Messages then go to standard error with a trailing newline, and
    // gemeldet stays empty because the old hook no longer receives them.
    SetTesselMeldungsHook(nullptr);
    gemeldet.clear();
    ::testing::internal::CaptureStderr();
    TesselMeldung("Text", "Titel");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Titel: Text\n");
    EXPECT_EQ(gemeldet, "");
}
