// The queue list's rows come and go while an accessibility client reads the
// window. The client here stands in for a screen reader's bridge: on every
// event it asks for the object's interface, its parent and their names, as
// AT-SPI requests do. No interface may outlive its object in Qt's cache: a
// stale one is what a later request for a new widget at the same address
// would be handed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <set>

#include "gui/support/history_page_fixture.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/grading/queue_list.h"

namespace penrova::ui {
namespace {

std::set<QAccessible::Id>* g_seen = nullptr;

void reading_client(QAccessibleEvent* event) {
  // A bridge reports a destroyed object with its place under its parent, so it asks for both then too.
  if (g_seen == nullptr) return;
  QAccessibleInterface* iface = event->accessibleInterface();
  if (iface == nullptr || !iface->isValid()) return;
  g_seen->insert(QAccessible::uniqueId(iface));
  static_cast<void>(iface->text(QAccessible::Name));
  for (QAccessibleInterface* up = iface->parent(); up != nullptr && up->isValid(); up = up->parent()) {
    g_seen->insert(QAccessible::uniqueId(up));
    static_cast<void>(up->text(QAccessible::Name));
    static_cast<void>(up->childCount());
  }
}

class QueueAccessibilityTest : public HistoryPageTest {
 protected:
  void SetUp() override {
    HistoryPageTest::SetUp();
    g_seen = &seen_;
    QAccessible::installUpdateHandler(reading_client);
    QAccessible::setActive(true);
  }
  void TearDown() override {
    HistoryPageTest::TearDown();
    QAccessible::installUpdateHandler(nullptr);
    g_seen = nullptr;
  }

  // Every row and everything in it, asked for as a client walking the tree would.
  void read_rows(QueueList* list) {
    for (QWidget* row : list->rows()) {
      QList<QWidget*> all = row->findChildren<QWidget*>();
      all.push_front(row);
      for (QWidget* w : all) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        seen_.insert(QAccessible::uniqueId(iface));
        static_cast<void>(iface->text(QAccessible::Name));
      }
    }
  }

  // Interfaces still cached for objects that are gone.
  int stale_interfaces() const {
    int stale = 0;
    for (QAccessible::Id id : seen_) {
      QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
      if (iface != nullptr && (!iface->isValid() || iface->object() == nullptr)) ++stale;
    }
    return stale;
  }

  std::string enqueue(const std::string& student) {
    EnqueueArgs args;
    args.image_paths = {utf8_to_path(page_image(student + ".png"))};
    args.settings.target.rubric = load_rubric(rubric_id_);
    args.settings.student_name = student;
    return app_->services().queue().enqueue(args);
  }

  std::set<QAccessible::Id> seen_;
};

TEST_F(QueueAccessibilityTest, RowsLeavingTheListLeaveNoInterfaceBehind) {
  open(/*start_queue=*/true);
  window().show_page("camera");
  auto* camera = dynamic_cast<CameraPage*>(window().page("camera"));
  ASSERT_NE(camera, nullptr);
  QueueList* list = camera->queue_list();
  GradeQueueManager& queue = app_->services().queue();

  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> ids;
    for (const char* name : {"Ann", "Ben", "Cy"}) ids.push_back(enqueue(name + std::to_string(round)));
    // Rows change state (waiting, grading, done) while the client reads them.
    ASSERT_TRUE(wait_for([&] {
      read_rows(list);
      for (const std::string& id : ids) {
        if (queue.get_item(id)->status() != QueueStatus::done) return false;
      }
      return list->rows().size() == 3;
    }));
    read_rows(list);
    queue.remove(ids[0]);  // one row leaves, then the rest
    ASSERT_TRUE(wait_for([&] { return list->rows().size() == 2; }));
    read_rows(list);
    list->clear_completed();
    ASSERT_TRUE(wait_for([&] { return list->rows().isEmpty(); }));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(stale_interfaces(), 0) << "round " << round;
  }
  EXPECT_FALSE(seen_.empty());

  // New widgets may take the addresses of the rows that went: each must get its own interface.
  std::vector<std::unique_ptr<QLabel>> fresh;
  for (int i = 0; i < 200; ++i) {
    fresh.push_back(std::make_unique<QLabel>(QStringLiteral("fresh %1").arg(i)));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(fresh.back().get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->object(), fresh.back().get());
  }
}

}  // namespace
}  // namespace penrova::ui
