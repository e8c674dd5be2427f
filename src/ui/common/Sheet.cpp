#include "ui/common/Sheet.h"

#include "ui/common/Widgets.h"

#include <QVBoxLayout>

namespace qv::ui {

SheetDialog::SheetDialog(QWidget *content, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 0);
    layout->addWidget(content);
}

} // namespace qv::ui
