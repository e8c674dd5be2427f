#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace qv {
class AppViewModel;
}

namespace qv::ui {

// The short-lived toast at the top centre of its parent (the home canvas);
// clicks pass through it. Follows the view model's clipboardToast: slides and
// fades in (0.24 s spring) when a toast is set or replaced, out (0.22 s
// ease-out) when it is cleared.
class ClipboardToastView final : public QWidget
{
    Q_OBJECT
public:
    // `overlayParent` is the widget the toast floats over.
    ClipboardToastView(AppViewModel &viewModel, QWidget *overlayParent);

    QString message() const { return m_message; }
    // 0 (gone) to 1 (fully in); moves past 1 briefly while springing in.
    qreal progress() const { return m_progress; }

    static constexpr int topPadding = 6;
    static constexpr int inDurationMs = 240;
    static constexpr int outDurationMs = 220;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void animateTo(qreal target, int durationMs, const QEasingCurve &curve);
    void setProgress(qreal progress);
    void place();
    QRect capsuleRect() const;
    QSize capsuleSize() const;

    AppViewModel &m_viewModel;
    QString m_message;
    qreal m_progress = 0.0;
    QVariantAnimation m_animation;
};

} // namespace qv::ui
