/*
 * Builds the modal about box: a coloured band on the left with the product name running upward,
 * then a header with the program's icon, name, suite version and maker, a list of the suite's
 * modules found in the given folder, two links and the More and Close buttons. Neither link label
 * opens its own href. Each emits linkActivated to a slot that opens a fixed target: the maker's
 * home page or a mailto letter. The dialog is sized first and then centred on the primary screen.
 */
#include "facets/AboutFormUnit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "facets/FacetsTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace {

// The product name written bottom to top along the box's left edge.
class TVerticalLabel : public QWidget {
 public:
  // The width is fixed to one line of the 20-point bold font plus 24 pixels, because after
  // rotation the text's line height runs across the band.
  TVerticalLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("lbProduct"));
    QFont f = font();
    f.setPointSize(20);
    f.setBold(true);
    setFont(f);
    setFixedWidth(QFontMetrics(f).height() + 24);
  }
  // The length of the text plus 40 pixels, matching the 20-pixel margin that paintEvent leaves at
  // each end.
  QSize sizeHint() const override {
    return {width(), QFontMetrics(font()).horizontalAdvance(text_) + 40};
  }
  // The layout may not squeeze the band below the full length of the name.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The painter is moved to the bottom-left corner and turned a quarter turn back, so x then runs
  // upward along the band. In a band 400 tall and 50 wide, the text box spans 20 to 380 upward and
  // the band's full width across.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, SuiteAccent());
    fill.setColorAt(1, SuiteAccent().darker(160));
    p.fillRect(rect(), fill);
    p.setPen(Qt::white);
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(20, 0, height() - 40, width()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

// The text is HTML-escaped, so any markup in it shows literally. The href is only "#" and external
// links are not opened, so a click just emits linkActivated for the dialog's slots.
QLabel* LinkLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label =
      new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return label;
}

}  // namespace

TfAbout::TfAbout(const QString& programName, const QString& folder, QWidget* parent)
    : QDialog(parent), lbProgram_(new QLabel(this)), lvModules_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("fAbout"));
  setWindowTitle(ToQt(texts::kAboutCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("imgProgram"));
  // When the application sets no window icon, the suite's icon is used both here and on the
  // program rows of the module list.
  QIcon programIcon = QApplication::windowIcon();
  if (programIcon.isNull()) programIcon = SuiteIcon();
  icon->setPixmap(programIcon.pixmap(48, 48));

  // First the application's title, then the name the program passed.
  lbProgram_->setObjectName(QStringLiteral("lbProgram"));
  // The application's display name is set first and kept only when programName is empty.
  lbProgram_->setText(QApplication::applicationDisplayName());
  if (!programName.isEmpty()) lbProgram_->setText(programName);
  QFont big = lbProgram_->font();
  big.setPointSize(15);
  big.setBold(true);
  lbProgram_->setFont(big);
  lbProgram_->setWordWrap(true);
  // Reads as the version column's title followed by the suite version.
  auto* version = new QLabel(
      QStringLiteral("%1 %2").arg(ToQt(texts::kAboutVersionColumn), SuiteVersion()), this);
  version->setObjectName(QStringLiteral("lbVersion"));
  auto* maker = new QLabel(MakerName(), this);
  maker->setObjectName(QStringLiteral("lbMaker"));

  auto* titles = new QVBoxLayout;
  titles->addWidget(lbProgram_);
  titles->addWidget(version);
  titles->addWidget(maker);
  auto* head = new QHBoxLayout;
  head->addWidget(icon, 0, Qt::AlignTop);
  head->addSpacing(8);
  head->addLayout(titles, 1);

  auto* modules = new QGroupBox(ToQt(texts::kAboutModules), this);
  lvModules_->setObjectName(QStringLiteral("lvModules"));
  lvModules_->setRootIsDecorated(false);
  lvModules_->setColumnCount(2);
  lvModules_->setHeaderLabels({ToQt(texts::kAboutModuleColumn), ToQt(texts::kAboutVersionColumn)});
  lvModules_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvModules_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lvModules_->header()->setStretchLastSection(false);
  lvModules_->setMinimumHeight(140);
  const QIcon suiteIcon = SuiteIcon();
  // One row per module found in `folder`. Only programs get an icon, so libraries stand out by
  // having none.
  for (const TModuleInfo& module : FindSuiteModules(folder)) {
    auto* item = new QTreeWidgetItem(lvModules_, {module.FileName, module.Version});
    if (!module.IsLibrary) item->setIcon(0, programIcon.isNull() ? suiteIcon : programIcon);
  }
  auto* modulesLayout = new QVBoxLayout(modules);
  modulesLayout->addWidget(lvModules_);

  QLabel* home = LinkLabel(ToQt(texts::kAboutHomePage), "lbHomePage", this);
  QLabel* mail = LinkLabel(ToQt(texts::kAboutWriteLetter), "lbMail", this);
  home->setToolTip(MakerHomePage());
  mail->setToolTip(MakerSupportEmail());
  connect(home, &QLabel::linkActivated, this, &TfAbout::lbHomePageClick);
  connect(mail, &QLabel::linkActivated, this, &TfAbout::lbMailClick);
  auto* links = new QHBoxLayout;
  links->addWidget(home);
  links->addSpacing(16);
  links->addWidget(mail);
  links->addStretch();

  auto* more = new QPushButton(ToQt(texts::kAboutMore), this);
  more->setObjectName(QStringLiteral("btnMore"));
  // Not auto-default, so Enter always reaches Close, which is the default button.
  more->setAutoDefault(false);
  auto* close = new QPushButton(ToQt(texts::kAboutClose), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setDefault(true);
  connect(more, &QPushButton::clicked, this, &TfAbout::btnMoreClick);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(more);
  buttons->addStretch();
  buttons->addWidget(close);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 16, 16, 12);
  body->addLayout(head);
  body->addSpacing(6);
  body->addWidget(modules, 1);
  body->addLayout(links);
  body->addSpacing(6);
  body->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new TVerticalLabel(ToQt(texts::kAboutProduct), this));
  layout->addLayout(body, 1);
  resize(520, 400);

  // The dialog is resized first, so that rect().center() is taken from its final size when it is
  // centred.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TfAbout::lbHomePageClick() {
  // The link's own href is ignored; the target always comes from MakerHomePage.
  QDesktopServices::openUrl(QUrl(MakerHomePage()));
}

void TfAbout::lbMailClick() {
  // The subject text is already percent-encoded, so it goes into the URL unchanged.
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:%1?subject=%2")
                                     .arg(MakerSupportEmail(), ToQt(texts::kAboutMailSubject))));
}

void TfAbout::btnMoreClick() {
  // Opens the help at the author topic, whose name is not a shown text.
  ShowHelp(texts::kAboutHelpTopic);
}

}  // namespace orv
