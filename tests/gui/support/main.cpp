// Test main of the UI suite: a real QApplication on Qt's offscreen platform,
// prepared like the application's, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "penrova/app/app_main.h"

int main(int argc, char** argv) {
  // Set before the QApplication exists; an explicit choice from outside wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The weather service is never the real one here: a port nothing listens on
  // unless a test points the lookup at its own fake.
  setenv("PENROVA_WEATHER_GEOCODING_URL", "http://127.0.0.1:9", 0);
  setenv("PENROVA_WEATHER_FORECAST_URL", "http://127.0.0.1:9", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  penrova::ui::prepare_application();
  return RUN_ALL_TESTS();
}
