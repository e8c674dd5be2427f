/*
 * Builds the connect sheet's cards: the guide, the key entry and the error box nested inside the
 * key entry. They hold widgets and state but do no verifying, opening or copying: clicks leave as
 * signals, and results come back in through setters such as setConnecting(), setErrorText() and
 * focusKeyAfterFailure(). Colours taken from the theme in code are set once at construction and
 * again on Theme::changed.
 */
#include "ui/settings/ConnectSheetSections.h"

#include "ui/common/Keys.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/settings/QuietCard.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace qv::ui {

namespace {

// The arrow lies outside Latin-1, so this text has to be read with QString::fromUtf8; fromLatin1
// would turn the arrow's three bytes into three wrong characters.
constexpr char kSteps[] = "1. Open the official API key page in your browser.\n"
                          "2. Sign in and create a new API key.\n"
                          "3. Paste it below and verify.\n"
                          "4. Set or change model in Engine Room \u2192 Default Engine.";
// The ampersand is meant to be seen. setConnecting() escapes it for the button, where Qt would
// take it as a shortcut marker, and uses it unescaped for the accessible name.
constexpr char kVerifyText[] = "Verify & Connect";
constexpr char kConnectingText[] = "Connecting...";
// Sizes both the spinner and the blank icon under it; the two must match for the spinner to cover
// the icon's place.
constexpr int kSpinnerSize = 16;
// An error longer than this scrolls inside its box instead of pushing the sheet off screen.
constexpr int kMaximumErrorLines = 16;
// The room a push button leaves between its icon and its text.
constexpr int kIconTextGap = 8;

// The error as it came: read-only, selectable, wrapped anywhere (service
// replies carry long unbroken tokens) and as tall as its lines.
class ErrorTextView final : public QTextEdit
{
public:
    explicit ErrorTextView(QWidget *parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Set after setReadOnly(), which chooses interaction flags of its own and would overwrite
        // these.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The colour is written into the style sheet as text, so the sheet has to be built again
        // when the theme changes.
        const auto paint = [this] {
            setStyleSheet(
                QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; color: %1; }")
                    .arg(Theme::instance().colors().danger.name()));
        };
        paint();
        connect(&Theme::instance(), &Theme::changed, this, paint);
    }

    bool hasHeightForWidth() const override { return true; }
    // With a line spacing of 15 the cap is 15 * 16 = 240. Three lines need about 3 * 15 + 2 = 47
    // and are shown whole; thirty lines need about 452, so the box stays at 240 and scrolls.
    int heightForWidth(int width) const override { return std::min(documentHeight(width), maximumShownHeight()); }
    // The height that shows every line at a width; past the cap the box scrolls.
    int documentHeight(int width) const
    {
        // Measured on a copy, because layouts try out several widths and setTextWidth() on the
        // live document would rewrap the text on screen.
        std::unique_ptr<QTextDocument> measure(document()->clone());
        // A negative text width would switch wrapping off and give the height of unwrapped lines,
        // so the width is kept at 1 or more.
        measure->setTextWidth(qMax(1, width));
        // Rounded up, since a height cut to a whole number could fall short of the last line and
        // bring up the scroll bar.
        return int(std::ceil(measure->size().height())) + 2;
    }
    int maximumShownHeight() const { return fontMetrics().lineSpacing() * kMaximumErrorLines; }
    // Before the first layout there may be no usable width, so 320 stands in for it.
    QSize sizeHint() const override { return { 320, heightForWidth(width() > 1 ? width() : 320) }; }
    // One line is enough as a minimum; the rest can be scrolled to, so a long error doesn't force
    // the sheet's height.
    QSize minimumSizeHint() const override { return { 40, fontMetrics().lineSpacing() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // A new width wraps the text into a different number of lines, so the layout has to ask
        // for the height again.
        updateGeometry();
    }
};

} // namespace

// Both buttons are passed on as signals; the card uses the key page's address just for the
// tooltip.
ConnectGuideCard::ConnectGuideCard(const QUrl &keyPage, QWidget *parent)
    : Card(parent)
{
    const ThemeType &type = Theme::type();
    makeCardQuiet(this, 12, 12, 10);
    setObjectName(QStringLiteral("guidedSetup"));
    QVBoxLayout *layout = contentLayout();
    layout->addWidget(
        makeWrappedLabel(QStringLiteral("Guided Setup"), this, Theme::font(type.headline, QFont::DemiBold)));
    QLabel *steps = makeWrappedLabel(QString::fromUtf8(kSteps), this, Theme::font(type.subheadline), "secondary");
    steps->setObjectName(QStringLiteral("guidedSteps"));
    layout->addWidget(steps);
    auto *links = new QHBoxLayout;
    setLayoutMetrics(links, 0, 8);
    auto *openPage = makeButton(QStringLiteral("Open Key Page"), nullptr, this);
    openPage->setObjectName(QStringLiteral("openKeyPage"));
    setPlainToolTip(openPage, keyPage.toString());
    connect(openPage, &QPushButton::clicked, this, &ConnectGuideCard::openKeyPageClicked);
    auto *copyURL = makeButton(QStringLiteral("Copy URL"), nullptr, this);
    copyURL->setObjectName(QStringLiteral("copyKeyPageURL"));
    connect(copyURL, &QPushButton::clicked, this, &ConnectGuideCard::copyKeyPageClicked);
    links->addWidget(openPage);
    links->addWidget(copyURL);
    links->addStretch(1);
    layout->addLayout(links);
    // Stays empty until setDefaultModel() is called.
    m_defaultModel = makeWrappedLabel(QString(), this, Theme::font(type.caption), "secondary");
    m_defaultModel->setObjectName(QStringLiteral("currentDefaultModel"));
    layout->addWidget(m_defaultModel);
}

void ConnectGuideCard::setDefaultModel(const QString &model)
{
    setLabelText(m_defaultModel, QStringLiteral("Current default model: ") + model);
}

ConnectErrorBox::ConnectErrorBox(QWidget *parent)
    : Card(parent)
{
    const ThemeType &type = Theme::type();
    setObjectName(QStringLiteral("connectErrorBox"));
    setRadius(10);
    setLayoutMetrics(contentLayout(), 10, 6);
    // Fill and border are the danger colour at 8% and 35% opacity, worked out from the current
    // theme and so computed again when it changes.
    const auto paint = [this] {
        const QColor red = Theme::instance().colors().danger;
        setFill(withAlpha(red, 0.08));
        setStroke(withAlpha(red, 0.35));
    };
    paint();
    connect(&Theme::instance(), &Theme::changed, this, paint);
    contentLayout()->addWidget(makeWrappedLabel(
        QStringLiteral("Connection error"), this, Theme::font(type.caption, QFont::DemiBold), "danger"));
    m_view = new ErrorTextView(this);
    m_view->setObjectName(QStringLiteral("connectErrorText"));
    m_view->setFont(Theme::monospaceFont(type.caption));
    m_view->setAccessibleName(QStringLiteral("Connection error"));
    contentLayout()->addWidget(m_view);
    auto *row = new QHBoxLayout;
    setLayoutMetrics(row, 0, 8);
    auto *copy = makeButton(QStringLiteral("Copy Error"), nullptr, this);
    copy->setObjectName(QStringLiteral("copyError"));
    connect(copy, &QPushButton::clicked, this, &ConnectErrorBox::copyClicked);
    auto *openPage = makeButton(QStringLiteral("Open Key Page"), nullptr, this);
    openPage->setObjectName(QStringLiteral("errorOpenKeyPage"));
    connect(openPage, &QPushButton::clicked, this, &ConnectErrorBox::openKeyPageClicked);
    row->addWidget(copy);
    row->addWidget(openPage);
    row->addStretch(1);
    contentLayout()->addLayout(row);
    // Starts hidden; setErrorText() shows the box once there is a text.
    setVisible(false);
}

void ConnectErrorBox::setErrorText(const QString &text)
{
    // Setting the same text again would drop the user's selection and scroll position, so an
    // unchanged error is left alone.
    if (m_view->toPlainText() != text)
        m_view->setPlainText(text);
    setVisible(!text.isEmpty());
}

ConnectKeyCard::ConnectKeyCard(const QString &providerTitle, QWidget *parent)
    : Card(parent)
{
    makeCardQuiet(this, 12, 12, 10);
    setObjectName(QStringLiteral("keyCard"));
    m_keyField = new QLineEdit(this);
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(providerTitle + QStringLiteral(" API Key"));
    m_keyField->setAccessibleName(providerTitle + QStringLiteral(" API Key"));
    m_keyField->setClearButtonEnabled(false);
    // The application's edit menu: Paste, and no Copy or Cut of the hidden key.
    m_keyField->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The filter sees key presses before the field does, which lets eventFilter() hold Return
    // back.
    m_keyField->installEventFilter(this);
    contentLayout()->addWidget(m_keyField);

    m_useForEverything = new CheckBox(escapeMnemonic(QStringLiteral("Use this provider for everything")), this);
    m_useForEverything->setObjectName(QStringLiteral("useForEverything"));
    m_useForEverything->setChecked(true);
    contentLayout()->addWidget(m_useForEverything);

    m_errorBox = new ConnectErrorBox(this);
    contentLayout()->addWidget(m_errorBox);

    m_connectButton = makeButton(QString::fromLatin1(kVerifyText), "primary", this);
    m_connectButton->setObjectName(QStringLiteral("verifyAndConnect"));
    m_connectButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_connectButton->setMinimumHeight(32);
    m_connectButton->installEventFilter(this);
    connect(m_connectButton, &QPushButton::clicked, this, &ConnectKeyCard::connectClicked);
    // A child of the button, so it moves and hides with it; placeSpinner() gives its position
    // inside the button.
    m_spinner = new Spinner(m_connectButton);
    m_spinner->setObjectName(QStringLiteral("connectingSpinner"));
    m_spinner->resize(kSpinnerSize, kSpinnerSize);
    // Without this, a press on the spinner would go to the spinner instead of the button below it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setVisible(false);
    const auto paintSpinner = [this] { m_spinner->setColor(Theme::instance().colors().accentText); };
    paintSpinner();
    connect(&Theme::instance(), &Theme::changed, m_spinner, paintSpinner);
    contentLayout()->addWidget(m_connectButton);
}

QString ConnectKeyCard::key() const { return m_keyField->text(); }

void ConnectKeyCard::clearKey() { m_keyField->clear(); }

void ConnectKeyCard::focusKey() { m_keyField->setFocus(Qt::OtherFocusReason); }

bool ConnectKeyCard::useForEverything() const { return m_useForEverything->isChecked(); }

void ConnectKeyCard::setUseForEverything(bool on) { m_useForEverything->setChecked(on); }

bool ConnectKeyCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keyField && event->type() == QEvent::KeyPress) {
        // Return in the key field does nothing: connecting is the button's job. After a
        // failed verify the focus is back here, and Return is the retry.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (isReturnKey(key)) {
            if (m_returnRetries)
                Q_EMIT connectClicked();
            // Swallowed whether or not it retried: a line edit passes Return on to its parents,
            // and a dialog may answer it by pressing its default button.
            return true;
        }
    }
    // The centred position depends on the button's size and font, which these two events can
    // change. The event still goes on to the base class.
    if (watched == m_connectButton && (event->type() == QEvent::Resize || event->type() == QEvent::Polish))
        placeSpinner();
    return Card::eventFilter(watched, event);
}

// Centres icon, gap and text as one block. In a button 300 wide and 32 high with a text 70 wide,
// total is 16 + 8 + 70 = 94, so the spinner goes to x = (300 - 94) / 2 = 103 and y = (32 - 16) / 2
// = 8. When the block is wider than the button, x stays at 0.
void ConnectKeyCard::placeSpinner()
{
    // The button keeps a blank icon while connecting; the spinner sits on it.
    const int textWidth = m_connectButton->fontMetrics().horizontalAdvance(m_connectButton->text());
    const int total = kSpinnerSize + kIconTextGap + textWidth;
    m_spinner->move(qMax(0, (m_connectButton->width() - total) / 2), (m_connectButton->height() - kSpinnerSize) / 2);
}

void ConnectKeyCard::focusKeyAfterFailure(const QString &error)
{
    m_returnRetries = true;
    // Read with the field when the focus lands on it.
    m_keyField->setAccessibleDescription(QStringLiteral("Connection error: ") + error);
    m_keyField->setFocus(Qt::OtherFocusReason);
}

// Takes back just the spoken description; the visible box is cleared through
// ConnectErrorBox::setErrorText(), and m_returnRetries stays as it is.
void ConnectKeyCard::clearFailure() { m_keyField->setAccessibleDescription(QString()); }

void ConnectKeyCard::setConnecting(bool connecting)
{
    // Busy, not unavailable: the button keeps the focus (a disabled one would hand it to
    // "Close", where the next Return dismisses the sheet) and the sheet ignores its presses.
    // The label stays as legible as the enabled button's.
    m_connectButton->setProperty("busy", connecting);
    // Qt doesn't reapply style sheet rules when a property they test changes, so the button is
    // polished again.
    repolish(m_connectButton);
    const QString text = QString::fromLatin1(connecting ? kConnectingText : kVerifyText);
    m_connectButton->setText(escapeMnemonic(text));
    m_connectButton->setAccessibleName(text);
    if (connecting) {
        // The transparent icon makes the button keep room to the left of its label; without it the
        // spinner would lie over the text.
        QPixmap blank(kSpinnerSize, kSpinnerSize);
        blank.fill(Qt::transparent);
        m_connectButton->setIcon(QIcon(blank));
        m_connectButton->setIconSize(QSize(kSpinnerSize, kSpinnerSize));
    } else {
        m_connectButton->setIcon(QIcon());
    }
    // Comes after setText(), because the position is computed from the width of the new label.
    placeSpinner();
    m_spinner->setVisible(connecting);
}

} // namespace qv::ui
