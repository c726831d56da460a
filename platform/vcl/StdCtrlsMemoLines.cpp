// A memo's display lines: its text laid out at the width the memo gives it.
#include <vcl/StdCtrls.h>

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

#include "Internal.h"

using vcl_detail::FromCrLf;
using vcl_detail::FromQ;

std::vector<UnicodeString> TMemo::DisplayLines() const {
  std::vector<UnicodeString> lines;
  const QString text = FromCrLf(GetText());
  if (text.isEmpty()) return lines;
  QStringList paragraphs = text.split(u'\n');
  if (paragraphs.back().isEmpty()) paragraphs.pop_back();
  auto* e = qobject_cast<QPlainTextEdit*>(QtWidget());
  if (!e || !wordWrap_) {
    for (const QString& p : paragraphs) lines.push_back(FromQ(p));
    return lines;
  }
  // The text area: the memo less its frame and the document's margins, the
  // same on a hidden memo as on a shown one.
  const qreal width = std::max<qreal>(1.0, e->contentsRect().width() - 2 * e->document()->documentMargin());
  QTextOption option;
  option.setWrapMode(e->wordWrapMode());
  for (const QString& p : paragraphs) {
    if (p.isEmpty()) {
      lines.push_back(UnicodeString());
      continue;
    }
    QTextLayout layout(p, e->font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines.push_back(FromQ(p.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
  }
  return lines;
}
