#include "penrova/app/lazy_pages.h"

#include <QSizePolicy>
#include <QStackedWidget>
#include <algorithm>

#include "penrova/gui/design/page.h"

namespace penrova::ui {

LazyPages::~LazyPages() { destroy(); }

void LazyPages::add(const std::string& key, Factory make) {
  auto* stand_in = new QWidget(stack_);
  stand_in->setObjectName(QStringLiteral("page_stand_in"));
  stand_in->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  stack_->addWidget(stand_in);
  slots_.push_back(Slot{key, std::move(make), stand_in, nullptr});
}

LazyPages::Slot* LazyPages::find(const std::string& key) {
  auto it = std::find_if(slots_.begin(), slots_.end(), [&key](const Slot& s) { return s.key == key; });
  return it == slots_.end() ? nullptr : &*it;
}

const LazyPages::Slot* LazyPages::find(const std::string& key) const { return const_cast<LazyPages*>(this)->find(key); }

Page* LazyPages::get(const std::string& key) {
  Slot* found = find(key);
  if (!found) return nullptr;
  Slot& slot = *found;
  // No page and no factory means the build is still running or the page was destroyed; both give
  // nullptr.
  if (slot.page || !slot.make) return slot.page;
  // Taken before the build, so a page that reaches for itself while it is
  // being built finds nothing instead of building twice.
  const Factory make = std::move(slot.make);
  slot.make = nullptr;
  Page* page = make(stack_);
  // Found again: a reference into the list is not kept across a page's build.
  Slot& slot_now = *find(key);
  page->setAttribute(Qt::WA_StyledBackground, false);
  const int index = stack_->indexOf(slot_now.stand_in);
  const bool was_current = stack_->currentWidget() == slot_now.stand_in;
  stack_->insertWidget(index, page);
  if (was_current) stack_->setCurrentWidget(page);
  stack_->removeWidget(slot_now.stand_in);
  delete slot_now.stand_in;
  slot_now.stand_in = nullptr;
  slot_now.page = page;
  return page;
}

Page* LazyPages::built(const std::string& key) const {
  const Slot* slot = find(key);
  return slot ? slot->page : nullptr;
}

std::vector<Page*> LazyPages::all_built() const {
  std::vector<Page*> pages;
  for (const Slot& slot : slots_) {
    if (slot.page) pages.push_back(slot.page);
  }
  return pages;
}

void LazyPages::destroy() {
  for (Slot& slot : slots_) {
    delete slot.page;
    // Cleared so that the destructor can call destroy again without a double delete.
    slot.page = nullptr;
  }
}

}  // namespace penrova::ui
