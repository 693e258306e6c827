/*
 * The window of one game builds its board, material and notation children on the document's locked
 * game and places them through m_Layout whenever the size or a pane's visibility changes. Display
 * commands land in OnCmdMsg and end in Neuzeichnen, which also refreshes the status bar from
 * BerechneStatus. The move cycle runs on posted user events: WM_USER_MOVE makes onMove execute the
 * move and post WM_USER_NEXT, and onNext then either ends the game with a message or locks the
 * board and has the document start the computer's move, whose job later posts WM_USER_REFRESH back
 * to this view.
 */
#include "CMerovinView.h"

#include "CMainFrame.h"
#include "CMerovinDoc.h"
#include "CmdUI.h"
#include "Resource.h"
#include "SchachBrettWnd.h"
#include "SchachMaterialWnd.h"
#include "SchachNotationWnd.h"
#include "UiSeam.h"
#include "UserMessages.h"

#include <QPainter>
#include <QResizeEvent>

CMerovinView::CMerovinView(CMerovinDoc* document, QWidget* parent)
    : CView(document, parent), m_Layout(MakeViewLayout()), m_Hintergrund(Hintergrund())
{
  // The "Sofort ziehen" mark starts set.
  m_SofortZiehen = true;
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without a document the three children get a null game.
  ThreadSafePartie* partie = document != nullptr ? &document->GetPartie() : nullptr;

  m_pBrett = new SchachBrettWnd(this);
  m_pBrett->SetPartie(partie);
  m_pBrett->SetHintergrund(m_Hintergrund);
  m_pBrett->SetSofortZiehen(m_SofortZiehen);

  m_pMaterial = new SchachMaterialWnd(this);
  m_pMaterial->SetPartie(partie);
  m_pMaterial->SetHintergrund(m_Hintergrund);

  m_pNotation = new SchachNotationWnd(this);
  m_pNotation->SetPartie(partie);
}

CMerovinView::~CMerovinView() = default;

QString CMerovinView::KernelText(const std::string& s)
{
  // Latin-1 byte by byte: the umlauts and sharp s keep their code points.
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QSize CMerovinView::GetMinimumLayoutSize() const
{
  return m_Layout.GetMinSize(L"RootLayout");
}

void CMerovinView::platzieren()
{
  const int cw = width();
  const int ch = height();
  // A zero width or height (before the first show, for example) leaves the children where they
  // were rather than laying out an empty rectangle.
  if (cw == 0 || ch == 0)
    return;
  m_Layout.SetRect(QRect(0, 0, cw, ch));
  // Board and material compute their own inner placement from the rectangle; the move list simply
  // takes it as its geometry.
  m_pBrett->Platzieren(m_Layout.GetRect(L"SchachBrett"));
  m_pMaterial->Platzieren(m_Layout.GetRect(L"Material"));
  m_pNotation->setGeometry(m_Layout.GetRect(L"Notation"));
  // A hidden pane's window is hidden too; the layout gives it no place of its own.
  m_pMaterial->setVisible(m_Layout.IsVisible(L"Material"));
  m_pNotation->setVisible(m_Layout.IsVisible(L"Notation"));
}

void CMerovinView::resizeEvent(QResizeEvent* e)
{
  CView::resizeEvent(e);
  platzieren();
}

void CMerovinView::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.fillRect(rect(), m_Hintergrund);
}

void CMerovinView::Neuzeichnen()
{
  // The mark may have changed since construction, so it is handed to the board again on every
  // redraw.
  m_pBrett->SetSofortZiehen(m_SofortZiehen);
  m_pBrett->update();
  m_pMaterial->update();
  m_pNotation->Aktualisieren();
  AktualisiereStatusleiste();
}

void CMerovinView::OnUpdate(CView*, int hint)
{
  // Any other hint only redraws; HINT_CLEAR_MARK drops the board's marking first.
  if (hint == HINT_CLEAR_MARK)
    m_pBrett->SetMarkiert(false);
  Neuzeichnen();
}

void CMerovinView::onUndo()
{
  if (CMerovinDoc* doc = GetDocument()) {
    // Takes back exactly one move.
    doc->GetPartie().Rueckgaenig(1);
    // A game the computer finished leaves the board locked; once a move is taken back the
    // user must be able to play again, unless the computer is still busy with its move.
    if (!doc->m_ZugBerechnen.IsRunning() && !doc->m_ThreadManager.IsRunning())
      m_pBrett->SetGesperrt(false);
  }
  // Runs even without a document, so a half-made selection never survives an undo.
  m_pBrett->ResetAuswahl();
  Neuzeichnen();
}

bool CMerovinView::OnCmdMsg(int id)
{
  // Cases that break share the final redraw and return true; unknown identifiers return false so
  // other handlers can take them.
  switch (id) {
  case ID_EDIT_UNDO:
    onUndo();
    return true;
  case ID_VIEW_ROTATE:
    m_pBrett->SetGedreht(!m_pBrett->IsGedreht());
    break;
  case ID_VIEW_MOVES:
    m_pBrett->SetZeigeZuege(!m_pBrett->GetZeigeZuege());
    break;
  case ID_VIEW_ARROWS:
    m_pBrett->SetPfeile(!m_pBrett->GetPfeile());
    break;
  case ID_MATERIAL_SHOW:
    m_Layout.ToggleVisible(L"Material");
    Neuzeichnen();
    // Toggling a pane changes the layout rectangles, so the children are placed again after the
    // redraw.
    platzieren();
    return true;
  case ID_MATERIAL_ALL:
    m_pMaterial->SetAnzeige(true);
    break;
  case ID_MATERIAL_BALANCED:
    m_pMaterial->SetAnzeige(false);
    break;
  case ID_VIEW_NOTATION:
    m_Layout.ToggleVisible(L"Notation");
    Neuzeichnen();
    platzieren();
    return true;
  default:
    return false;
  }
  Neuzeichnen();
  return true;
}

bool CMerovinView::OnUpdateCmdUI(CCmdUI& ui)
{
  // The two material-mode items are enabled only while the material pane is shown.
  const bool material = m_Layout.IsVisible(L"Material");
  switch (ui.m_nID) {
  case ID_EDIT_UNDO: ui.Enable(true); return true;
  case ID_VIEW_ROTATE: ui.SetCheck(m_pBrett->IsGedreht()); return true;
  case ID_VIEW_MOVES: ui.SetCheck(m_pBrett->GetZeigeZuege()); return true;
  case ID_VIEW_ARROWS: ui.SetCheck(m_pBrett->GetPfeile()); return true;
  case ID_MATERIAL_SHOW: ui.SetCheck(material); return true;
  case ID_MATERIAL_ALL:
    ui.Enable(material);
    ui.SetCheck(m_pMaterial->GetAnzeige());
    return true;
  case ID_MATERIAL_BALANCED:
    ui.Enable(material);
    ui.SetCheck(!m_pMaterial->GetAnzeige());
    return true;
  case ID_VIEW_NOTATION: ui.SetCheck(m_Layout.IsVisible(L"Notation")); return true;
  default: return false;
  }
}

bool CMerovinView::event(QEvent* e)
{
  // The user message identifiers are mapped to Qt event types; other events go to the base class.
  if (e->type() == UserEventType(WM_USER_MOVE)) {
    onMove(static_cast<CUserMessage&>(*e));
    return true;
  }
  if (e->type() == UserEventType(WM_USER_NEXT)) {
    onNext();
    return true;
  }
  if (e->type() == UserEventType(WM_USER_REFRESH)) {
    Neuzeichnen();
    return true;
  }
  return CView::event(e);
}

void CMerovinView::onMove(CUserMessage& msg)
{
  // The move is taken out of the message; without one, or without a document, nothing is executed.
  std::unique_ptr<Zug> zug = msg.TakeZug();
  CMerovinDoc* doc = GetDocument();
  if (zug && doc != nullptr) {
    const bool ok = doc->ExecuteMove(*zug);
    // A move reported by the robot is on the real board already.
    if (ok && doc->IsGantorOpen() && msg.LParam() == 1)
      doc->StarteGantorSetzen();
  }
  // Posted whether or not the move succeeded, so onNext always re-checks the game and whose turn
  // it is.
  PostUserMessage(this, WM_USER_NEXT);
}

void CMerovinView::onNext()
{
  Neuzeichnen();
  CMerovinDoc* doc = GetDocument();
  if (doc == nullptr)
    return;
  // 0 means the game goes on, 'R' a draw, 'S' or 'W' the side that is mated.
  const char stand = doc->GetPartie().IsSchachMatt();
  switch (stand) {
  case 0:
    // The board is locked while the computer thinks; passing this view makes the queued refresh
    // come back here.
    if (doc->IsComputerAmZug()) {
      m_pBrett->SetGesperrt(true);
      doc->StarteComputerZug(this);
    } else {
      m_pBrett->SetGesperrt(false);
    }
    break;
  case 'R':
    UiSeam::MessageBox(this, QStringLiteral("Das Spiel ist Remis!\nGrund: ")
                                 + KernelText(doc->GetPartie().GetRemisGrund()));
    break;
  case 'S': UiSeam::MessageBox(this, QStringLiteral("Schwarz ist Schachmatt!")); break;
  case 'W': UiSeam::MessageBox(this, QStringLiteral("Weiß ist Schachmatt!")); break;
  default: break;
  }
}

CMerovinView::StatusTexte CMerovinView::BerechneStatus(CMerovinDoc& doc)
{
  StatusTexte t;
  ThreadSafePartie& partie = doc.GetPartie();
  const char amZug = partie.GetAktuellesBrett().GetAmZug();
  const char schach = partie.IsSchach();
  // While the compute job runs the text describes the computation, and check is tested for the
  // side to move: white to move with schach 'W' gives the long text for White.
  if (doc.m_ZugBerechnen.IsRunning()) {
    if (amZug == 'W')
      t.meldung = schach == 'W' ? QStringLiteral("Der Zug für Weiß wird berechnet, Weiß steht im Schach...")
                                : QStringLiteral("Der Zug für Weiß wird berechnet...");
    else
      t.meldung = schach == 'S'
                      ? QStringLiteral("Der Zug für Schwarz wird berechnet, Schwarz steht im Schach...")
                      : QStringLiteral("Der Zug für Schwarz wird berechnet...");
  } else {
    switch (partie.IsSchachMatt()) {
    case 'R':
      t.meldung = QStringLiteral("Das Spiel ist Remis. Grund: ") + KernelText(partie.GetRemisGrund());
      break;
    case 'S': t.meldung = QStringLiteral("Schwarz ist Schachmatt"); break;
    case 'W': t.meldung = QStringLiteral("Weiß ist Schachmatt"); break;
    default:
      t.meldung = amZug == 'W' ? QStringLiteral("Weiß ist am Zug") : QStringLiteral("Schwarz ist am Zug");
      if (schach == 'W' || schach == 'S')
        t.meldung += QStringLiteral(" und steht im Schach");
      break;
    }
  }
  // Shown only while the robot is open and its set job runs; with n moves the last one is index
  // n-1, and with none the text stays empty.
  if (doc.IsGantorOpen() && doc.m_GantorSetzen.IsRunning()) {
    const unsigned n = partie.GetAnzahlZuege();
    if (n > 0)
      t.gantor = QStringLiteral("Der Gantor setzt Zug: ") + KernelText(partie.GetZug(n - 1).ToString(true, true));
  }
  // Four decimals, so an evaluation of 0.25 shows as "Bewertung: 0.2500".
  t.bewertung = QStringLiteral("Bewertung: ") + QString::number(partie.Bewertung(), 'f', 4);
  t.stufe = QStringLiteral("Stufe: ") + QString::number(doc.GetStufe());
  QString art;
  // Mode 0 shows as "M"; an unknown mode leaves the letter empty.
  switch (doc.GetModus()) {
  case 0: art = QStringLiteral("M"); break;
  case 'C': art = QStringLiteral("C"); break;
  case 'S': art = QStringLiteral("S"); break;
  case 'W': art = QStringLiteral("W"); break;
  default: break;
  }
  t.spielart = QStringLiteral("Spielart: ") + art;
  return t;
}

void CMerovinView::AktualisiereStatusleiste()
{
  CMainFrame* frame = GetMainFrame();
  if (frame == nullptr)
    return;
  // The bar always shows the active game, not necessarily this view's document.
  CMerovinDoc* doc = frame->GetActiveDocument();
  if (doc == nullptr)
    return;
  const StatusTexte t = BerechneStatus(*doc);
  frame->SetMessageText(t.meldung);
  frame->SetPaneText(ID_INDICATOR_GANTOR, t.gantor);
  frame->SetPaneText(ID_INDICATOR_EVAL, t.bewertung);
  frame->SetPaneText(ID_INDICATOR_LEVEL, t.stufe);
  frame->SetPaneText(ID_INDICATOR_MODE, t.spielart);
}
