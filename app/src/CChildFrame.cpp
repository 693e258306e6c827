#include "CChildFrame.h"

#include "CMainFrame.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(CMerovinDoc* doc, QWidget* parent) : QMdiSubWindow(parent)
{
  setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  auto* view = new CMerovinView(doc, this);
  m_pView = view;
  setWidget(view);
  // The child's minimum tracking size: the view's layout minimum plus the frame around it,
  // which the sub-window's own layout adds.
  const QSize minimum = view->GetMinimumLayoutSize();
  if (minimum.isValid())
    view->setMinimumSize(minimum);
  if (doc != nullptr)
    connect(doc, &CMerovinDoc::titleChanged, this, &CChildFrame::updateTitle);
  updateTitle();
}

CChildFrame::~CChildFrame() = default;

CMerovinDoc* CChildFrame::GetDocument() const
{
  return m_pView ? m_pView->GetDocument() : nullptr;
}

void CChildFrame::updateTitle()
{
  CMerovinDoc* doc = GetDocument();
  QString title = doc ? doc->GetTitle() : QString();
  // Several windows of one document are numbered, as the framework does.
  if (doc != nullptr && doc->GetViews().size() > 1) {
    const int n = static_cast<int>(doc->GetViews().indexOf(m_pView)) + 1;
    title += QStringLiteral(":%1").arg(n);
  }
  setWindowTitle(title);
}

void CChildFrame::closeEvent(QCloseEvent* e)
{
  CMerovinDoc* doc = GetDocument();
  if (doc != nullptr && doc->GetViews().size() == 1) {
    // The last window of a document closes the document.
    if (!doc->SaveModified()) {
      e->ignore();
      return;
    }
    doc->OnCloseDocument();
  } else {
    deleteLater();
  }
  e->accept();
}
