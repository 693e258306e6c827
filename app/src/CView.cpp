/*
 * Base view that registers with its document and as a post target on construction and undoes both
 * on destruction; its handlers only repaint or report a command as not handled.
 */
#include "CView.h"

#include "CmdUI.h"
#include "CMerovinDoc.h"
#include "UserMessages.h"

CView::CView(CMerovinDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
  if (m_pDocument != nullptr)
    m_pDocument->AddView(this);
  RegisterPostTarget(this);
}

CView::~CView()
{
  UnregisterPostTarget(this);
  if (m_pDocument != nullptr)
    m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
  // The first update goes through the virtual OnUpdate with no sender and no hint.
  OnUpdate(nullptr, HINT_NONE);
}

void CView::OnUpdate(CView*, int)
{
  update();
}

bool CView::OnCmdMsg(int)
{
  return false;
}

bool CView::OnUpdateCmdUI(CCmdUI&)
{
  return false;
}
