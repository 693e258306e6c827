#pragma once

#include <QString>

// State of one command as an update handler decides it: enabled, checked, and optionally a new
// menu text. The main frame applies it to the command's action.
struct CCmdUI {
  explicit CCmdUI(int id) : m_nID(id) {}

  void Enable(bool on = true) { m_enabled = on; }
  void SetCheck(bool on = true) { m_checked = on; }
  void SetText(const QString& text) { m_text = text; m_hasText = true; }

  int m_nID;
  bool m_enabled = true;
  bool m_checked = false;
  bool m_hasText = false;
  QString m_text;
};
