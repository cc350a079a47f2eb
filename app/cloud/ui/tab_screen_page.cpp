#include "cloud/ui/tab_screen_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "cloud/ui/cloud_tabs_page.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"

TabScreenPage::TabScreenPage(AccountController*, const CloudTab& tab, QWidget* parent) : QWidget(parent), m_tabId(tab.id) {
  setObjectName(QStringLiteral("tabScreenPage"));
  auto* column = new QVBoxLayout;
  column->setContentsMargins(12, 8, 12, 12);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new BackArrowButton(this));
  bar->addWidget(new TextBlock(tabShortName(tab), 20, 700, TextRole::Normal, 1, this), 1);
  column->addLayout(bar);
  column->addStretch(1);
  auto* background = new PageBackground(nullptr, this);
  auto* inner = new QWidget(background);
  inner->setLayout(column);
  background->setChild(inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(background);
}
