// The real window opened on an editor page (Rubrics, Answer Keys) with a
// local fake AI service as the custom provider, recorded message boxes and
// answered file pickers.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>

#include "core/capture/fake_camera.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova::ui {

template <class PageT>
class EditorPageTest : public ::testing::Test {
 protected:
  /// Builds the window, its key set unless `with_key_` is false, and shows the page `key`.
  void open(const char* key) {
    ensure_dirs();
    AppConfig config = load_config();
    testing::use_fake_service(config, ai_.base_url(), with_key_ ? "sk-test" : "", "fake-text");
    save_config(config);
    app_ =
        std::make_unique<Application>(ServiceOptions{.start_queue = false, .capture_devices = camera_.factory()},
                                      WindowOptions{.screen_size = QSize(1920, 1080), .prompts = messages_.prompts()});
    window_ = &app_->window();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    page_ = dynamic_cast<PageT*>(window_->page(key));
    ASSERT_NE(page_, nullptr);
    page_->set_file_chooser([this](const QString& title, const QString&) {
      chooser_titles_ << title;
      return chosen_;
    });
    window_->show_page(key);
  }
  void TearDown() override { app_.reset(); }

  template <class W>
  W* find(const char* name) const {
    auto* w = page_->template findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* name) { find<QPushButton>(name)->click(); }
  void type(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
  }
  void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!page_->busy(), 15000); }

  bool with_key_ = true;
  testing::TempAppDir app_dir_;
  testing::FakeAiService ai_;
  testing::FakeCamera camera_;
  RecordedPrompts messages_;
  QString chosen_;
  QStringList chooser_titles_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
  PageT* page_ = nullptr;
};

}  // namespace penrova::ui
