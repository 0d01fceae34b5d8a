#include "penrova/app/lazy_pages.h"

#include <QSizePolicy>
#include <QStackedWidget>

#include "penrova/gui/design/page.h"

namespace penrova::ui {

LazyPages::~LazyPages() { destroy(); }

void LazyPages::add(const std::string& key, Factory make) {
  auto* stand_in = new QWidget(stack_);
  stand_in->setObjectName(QStringLiteral("page_stand_in"));
  stand_in->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  stack_->addWidget(stand_in);
  order_.push_back(key);
  slots_[key] = Slot{std::move(make), stand_in, nullptr};
}

Page* LazyPages::get(const std::string& key) {
  auto it = slots_.find(key);
  if (it == slots_.end()) return nullptr;
  Slot& slot = it->second;
  if (slot.page || !slot.make) return slot.page;
  // Taken before the build, so a page that reaches for itself while it is
  // being built finds nothing instead of building twice.
  const Factory make = std::move(slot.make);
  slot.make = nullptr;
  Page* page = make(stack_);
  page->setAttribute(Qt::WA_StyledBackground, false);
  const int index = stack_->indexOf(slot.stand_in);
  const bool was_current = stack_->currentWidget() == slot.stand_in;
  stack_->insertWidget(index, page);
  if (was_current) stack_->setCurrentWidget(page);
  stack_->removeWidget(slot.stand_in);
  delete slot.stand_in;
  slot.stand_in = nullptr;
  slot.page = page;
  return page;
}

Page* LazyPages::built(const std::string& key) const {
  auto it = slots_.find(key);
  return it == slots_.end() ? nullptr : it->second.page;
}

std::vector<Page*> LazyPages::all_built() const {
  std::vector<Page*> pages;
  for (const std::string& key : order_) {
    if (Page* p = built(key)) pages.push_back(p);
  }
  return pages;
}

void LazyPages::destroy() {
  for (auto& [key, slot] : slots_) {
    delete slot.page;
    slot.page = nullptr;
  }
}

}  // namespace penrova::ui
