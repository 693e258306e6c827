// Repaint of the board while a piece is dragged: every mouse move repaints the whole board
// and draws the piece on top. Runs headless (offscreen platform) in a 1000 x 900 game view.

#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"
#include "SchachBrettWnd.h"

#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// A middle game with pieces of every kind on both sides, the arrow and the target frames on.
const char* const Stellung = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

void dragRepaint(benchmark::State& state, int breite, int hoehe, bool zeigeZuege)
{
  CMerovinDoc doc;
  CMerovinView view(&doc);
  view.resize(breite, hoehe);
  view.show();
  QCoreApplication::processEvents();
  doc.GetPartie().SetPartie(Partie(Stellung, std::string(), Tessel()));
  // Two moves, so that there is an arrow to draw.
  doc.GetPartie().Setzen(Zug(7, 1, 7, 2), nullptr);
  doc.GetPartie().Setzen(Zug(0, 6, 0, 5), nullptr);
  SchachBrettWnd& brett = *view.GetBrett();
  brett.SetZeigeZuege(zeigeZuege);
  const int s = brett.GetFeldGroesse();
  // Grab the knight on f3 and wander over the board.
  const QPoint start = brett.BrettZuBildschirm(Feld(5, 2)) + QPoint(s / 2, s / 2);
  QTest::mousePress(&brett, Qt::LeftButton, Qt::NoModifier, start);
  int i = 0;
  for (auto _ : state) {
    const QPoint p(s + (i * 7) % (7 * s), s + (i * 13) % (7 * s));
    QTest::mouseMove(&brett, p);
    ++i;
  }
  QTest::mouseRelease(&brett, Qt::LeftButton, Qt::NoModifier, start);
  state.counters["square"] = s;
}

void BM_DragRepaint1000x900(benchmark::State& state) { dragRepaint(state, 1000, 900, false); }
void BM_DragRepaint1000x900Targets(benchmark::State& state) { dragRepaint(state, 1000, 900, true); }
void BM_DragRepaint1600x1300(benchmark::State& state) { dragRepaint(state, 1600, 1300, false); }

BENCHMARK(BM_DragRepaint1000x900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragRepaint1000x900Targets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragRepaint1600x1300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  CMerovinApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
