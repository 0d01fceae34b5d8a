// The window's pages, each built the first time it is asked for. Until then
// the stack holds a bare stand-in in the page's place, so start-up neither
// builds nor measures nor styles a page the teacher has not opened yet, and
// the stack's size hint never lays out a page nobody sees.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QStackedWidget;
class QWidget;

namespace penrova::ui {

class Page;

class LazyPages {
 public:
  /// Builds the page as a child of `parent` (the stack).
  using Factory = std::function<Page*(QWidget* parent)>;

  explicit LazyPages(QStackedWidget* stack) : stack_(stack) {}
  ~LazyPages();
  LazyPages(const LazyPages&) = delete;
  LazyPages& operator=(const LazyPages&) = delete;

  /// Puts a stand-in for `key` at the end of the stack; `make` runs on the
  /// first get(key).
  void add(const std::string& key, Factory make);

  /// The page of `key`, built now in its stand-in's place if this is the
  /// first time; nullptr for an unknown key.
  Page* get(const std::string& key);
  /// The page of `key` if it has been built, else nullptr.
  Page* built(const std::string& key) const;
  /// The pages built so far, in the order they were added.
  std::vector<Page*> all_built() const;

  /// Deletes the built pages (the stand-ins die with the stack).
  void destroy();

 private:
  struct Slot {
    std::string key;
    Factory make;
    QWidget* stand_in = nullptr;
    Page* page = nullptr;
  };
  Slot* find(const std::string& key);
  const Slot* find(const std::string& key) const;

  QStackedWidget* stack_;
  std::vector<Slot> slots_;  // in the order added: a handful of pages
};

}  // namespace penrova::ui
