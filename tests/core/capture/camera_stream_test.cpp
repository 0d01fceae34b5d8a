/*
 * Drives the camera stream against a scripted fake device, and once against a recorded clip
 * through OpenCV. Starting opens the device, tries resolutions from large to small, keeps the best
 * frame and then lets a reader thread replace it with newer ones. Previews and stills are taken
 * from the frame held at that moment, so they work as soon as start() returns. Stopping must
 * release the device exactly once and never in the middle of a read. The fake logs opens,
 * requests, reads and releases, and the tests judge by that log.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "core/capture/fake_camera.h"
#include "penrova/capture/camera.h"
#include "penrova/foundation/paths.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using testing::FakeCamera;
using Mode = FakeCamera::Mode;

// The pause of one millisecond keeps the tests with failing reads short. Everything else keeps the
// stream's defaults.
CameraStreamOptions fake_options(const FakeCamera& cam) {
  CameraStreamOptions options;
  options.device_factory = cam.factory();
  options.retry_pause = std::chrono::milliseconds(1);
  return options;
}

// Describes one camera by what it delivers for each request. An empty answer from deliver means
// that the mode gives no frame.
struct LadderCase {
  const char* name;
  std::function<std::optional<Mode>(Mode)> deliver;
  std::optional<Mode> pinned;
  // The full list of requests in order, including a final repeat when the winner was not the last
  // mode tried.
  std::vector<Mode> expected_requests;
  Mode expected_size;
};

class ResolutionLadder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(ResolutionLadder, SettlesOnTheBestDeliveredMode) {
  const LadderCase& c = GetParam();
  auto cam = FakeCamera::with([&](auto& s) { s.deliver = c.deliver; });
  // Reads in the loop would add nothing to the request log, but keep them out
  // of the way: the stream is stopped right after the choice is checked.
  CameraStream stream(0, c.pinned ? std::optional<int>(c.pinned->first) : std::nullopt,
                      c.pinned ? std::optional<int>(c.pinned->second) : std::nullopt, fake_options(cam));
  stream.start();
  stream.stop();
  // The log shows which mode the device was left in, which the stream's size alone cannot tell.
  EXPECT_EQ(cam.log().requests, c.expected_requests);
  EXPECT_EQ(stream.width(), c.expected_size.first);
  EXPECT_EQ(stream.height(), c.expected_size.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionLadder,
    ::testing::Values(
        // Accepts a 4K request but sends 1080p for it and every request down to
        // 1080p: the tie keeps the 4K request's frame, so 4K is applied again last.
        LadderCase{"ClampsTo1080p",
                   testing::clamp_to({1920, 1080}),
                   std::nullopt,
                   {{3840, 2160}, {2560, 1440}, {1920, 1080}, {3840, 2160}},
                   {1920, 1080}},
        // 4K gives no frame, 1440p is delivered exactly: nothing below is tried.
        LadderCase{"Exact1440pStopsTheLadder",
                   [](Mode m) -> std::optional<Mode> {
                     // Only the 3840 wide request fails. The winner is then also the last mode
                     // tried, so nothing has to be applied again.
                     if (m.first > 2560) return std::nullopt;
                     return m;
                   },
                   std::nullopt,
                   {{3840, 2160}, {2560, 1440}},
                   {2560, 1440}},
        // A later, smaller request that delivers strictly more pixels wins, and
        // its request is the one re-applied.
        LadderCase{"StrictlyMorePixelsReplaces",
                   [](Mode m) -> std::optional<Mode> {
                     // The 4K request gives 1280x720, or 921,600 pixels, and the 1440p request
                     // gives 1920x1080, or 2,073,600, so it takes over. The 1080p request then
                     // delivers exactly its size and ends the search, but it only ties, so 1440p
                     // stays the winner and is requested once more.
                     if (m == Mode{3840, 2160}) return Mode{1280, 720};
                     if (m == Mode{2560, 1440}) return Mode{1920, 1080};
                     return m;
                   },
                   std::nullopt,
                   {{3840, 2160}, {2560, 1440}, {1920, 1080}, {2560, 1440}},
                   {1920, 1080}},
        LadderCase{"OnlyVgaEverywhere",
                   [](Mode) {
                     // Every request gives the same 640x480, so the first one is never beaten. All
                     // five modes are tried, and 4K is applied again as the sixth request.
                     return std::optional<Mode>(Mode{640, 480});
                   },
                   std::nullopt,
                   {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {640, 480}, {3840, 2160}},
                   {640, 480}},
        LadderCase{"PinnedModeOnly", testing::clamp_to({3840, 2160}), Mode{1280, 720}, {{1280, 720}}, {1280, 720}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraStream, NoFrameFromAnyModeFallsBackToReportedProperties) {
  // The second pair stands for a driver that reports no size. It must show up as an unknown width
  // and height, not as 0.
  for (const Mode& reported : {Mode{800, 600}, Mode{0, 0}}) {
    auto cam = FakeCamera::with([&](auto& s) {
      s.deliver = [](Mode) { return std::optional<Mode>(); };
      s.reported = reported;
    });
    CameraStream stream(0, std::nullopt, std::nullopt, fake_options(cam));
    stream.start();  // still starts: frames may come later
    EXPECT_TRUE(stream.running());
    // Each mode is asked for once. Without a frame there is no winner, so no request is repeated.
    EXPECT_EQ(cam.log().requests.size(), RESOLUTION_LADDER.size());
    if (reported.first == 0) {
      EXPECT_FALSE(stream.width());
      EXPECT_FALSE(stream.height());
    } else {
      EXPECT_EQ(stream.width(), 800);
      EXPECT_EQ(stream.height(), 600);
    }
    EXPECT_FALSE(stream.get_latest_frame_rgb());
    try {
      stream.capture_still(testing::TempDir().path() / "x.jpg");
      ADD_FAILURE() << "capture without a frame must fail";
    } catch (const CameraError& e) {
      EXPECT_STREQ(e.what(), "No frame available yet — give the camera a moment to start.");
    }
  }
}

TEST(CameraStream, ThrowingReadsCountAsNoFrame) {
  // An exception from the driver is treated like a missing frame, so the size comes from the
  // reported 320x240.
  auto cam = FakeCamera::with([](auto& s) {
    s.throw_on_read = true;
    s.reported = {320, 240};
  });
  CameraStream stream(0, std::nullopt, std::nullopt, fake_options(cam));
  ASSERT_NO_THROW(stream.start());
  EXPECT_EQ(stream.width(), 320);
  cam.wait_for_reads(10);  // the reader keeps retrying without dying
  stream.stop();
  // Failed reads must not release the device or open it again. The one release belongs to stop().
  EXPECT_EQ(cam.log().releases, 1);
}

TEST(CameraStream, OpensWithTheDefaultBackendWhenThePreferredOneFails) {
  // Refuses only the preferred backend, so the second attempt with CAP_ANY succeeds on the same
  // index.
  auto cam = FakeCamera::with([](auto& s) { s.refused_backends = {preferred_camera_backend()}; });
  CameraStream stream(0, std::nullopt, std::nullopt, fake_options(cam));
  stream.start();
  const auto opens = cam.log().opens;
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0], std::make_pair(0, preferred_camera_backend()));
  EXPECT_EQ(opens[1], std::make_pair(0, static_cast<int>(cv::CAP_ANY)));
  EXPECT_TRUE(stream.running());
}

TEST(CameraStream, UnopenableDeviceRaisesTheTeachersMessage) {
  auto cam = FakeCamera::with([](auto& s) { s.openable_indices = {}; });
  CameraStream stream(3, std::nullopt, std::nullopt, fake_options(cam));
  try {
    stream.start();
    FAIL() << "start must fail";
  } catch (const CameraError& e) {
    EXPECT_STREQ(e.what(),
                 "Could not open camera index 3. Check that it's not in use by another app, and "
                 "try another camera in the menu beside Capture.");
  }
  EXPECT_FALSE(stream.running());
  // The failure comes before any resolution is tried, so the device saw no request.
  EXPECT_TRUE(cam.log().requests.empty());
}

TEST(CameraStream, CaptureRightAfterStartWritesTheChosenFrame) {
  testing::TempDir dir;
  auto cam = FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({1920, 1080}); });
  CameraStream stream(0, std::nullopt, std::nullopt, fake_options(cam));
  // The frame that won the size choice is already held when start() returns, so the first still
  // needs no wait for the reader.
  stream.start();
  // Covers both formats, an extension in capitals and a file name outside ASCII.
  for (const char* name : {"still.jpg", "still.png", "照片.JPG"}) {
    const auto path = dir.path() / utf8_to_path(name);
    EXPECT_EQ(stream.capture_still(path), path);
    const std::string bytes = testing::slurp(path);
    // Decodes from bytes already in memory, so the check does not depend on OpenCV opening the
    // non-ASCII path itself.
    const cv::Mat decoded = cv::imdecode(std::vector<uchar>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
    ASSERT_FALSE(decoded.empty()) << name;
    EXPECT_EQ(decoded.cols, 1920);
    EXPECT_EQ(decoded.rows, 1080);
    // Stored in BGR order like every OpenCV image: B=10, G=20, R=30.
    const cv::Vec3b px = decoded.at<cv::Vec3b>(540, 960);
    // JPEG is lossy, so the colors may be off by a few steps. Swapped channels would be off by 20
    // and still be caught.
    EXPECT_NEAR(px[0], 10, 3);
    EXPECT_NEAR(px[2], 30, 3);
  }
  // Bytes 1 to 3 of a PNG file spell "PNG", which shows that the extension chose the format and
  // not just the name.
  const std::string png_head = testing::slurp(dir.path() / "still.png").substr(1, 3);
  EXPECT_EQ(png_head, "PNG");
  EXPECT_THROW(stream.capture_still(dir.path() / "still.nope"), CameraError);
  // The missing folders are not created for the caller. Any standard exception will do here, while
  // an unknown extension must raise a CameraError.
  EXPECT_THROW(stream.capture_still(dir.path() / "missing" / "folder" / "x.jpg"), std::exception);
}

TEST(CameraStream, HandsOutTheNewestFrameInRgbOrder) {
  auto cam = FakeCamera::with([](auto& s) { s.deliver = [](Mode) { return std::optional<Mode>(Mode{64, 48}); }; });
  CameraStream stream(0, 64, 48, fake_options(cam));
  stream.start();
  const std::uint64_t first = stream.frame_serial();
  // Twenty reads are enough to see the serial grow past the value taken right after the start.
  cam.wait_for_reads(20);
  stream.stop();
  // Taken after stop(), when the reader is done, so the number can be compared with the last frame
  // held.
  const int reads = cam.log().reads;
  EXPECT_GT(stream.frame_serial(), first);
  const auto rgb = stream.get_latest_frame_rgb();
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->size(), cv::Size(64, 48));
  // The fake's pixel is B=10, G=20, R=30, so in RGB order it reads 30, 20, 10.
  EXPECT_EQ(rgb->at<cv::Vec3b>(10, 10), cv::Vec3b(30, 20, 10));
  // The newest read's number sits in the first pixel's blue channel.
  EXPECT_EQ(rgb->at<cv::Vec3b>(0, 0)[2], reads % 256);
  // The 64x48 frame is enlarged to the box. Both are 4:3, so it fills 640x480 exactly.
  const auto preview = stream.get_latest_preview_rgb({640, 480});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->size(), cv::Size(640, 480));
  EXPECT_EQ(preview->at<cv::Vec3b>(240, 320), cv::Vec3b(30, 20, 10));
}

TEST(CameraStream, StopReleasesOnceAndNeverDuringARead) {
  FakeCamera cam;
  {
    // The inner block makes the destructor run before the log is read, so a second release from
    // there would be counted.
    CameraStream stream(0, 640, 480, fake_options(cam));
    stream.start();
    stream.start();  // already running: nothing new is opened
    cam.wait_for_reads(5);
    stream.stop();
    EXPECT_FALSE(stream.running());
  }  // the destructor's stop after stop does nothing more
  const auto log = cam.log();
  EXPECT_EQ(log.opens.size(), 1u);
  EXPECT_EQ(log.releases, 1);
  // Both marks are set by the fake itself, because the order of a read and a release in another
  // thread cannot be seen from the final counts.
  EXPECT_FALSE(log.released_during_read);
  EXPECT_FALSE(log.read_after_release);
}

TEST(CameraStream, StopLeavesTheReleaseToAReaderStuckInTheDriver) {
  FakeCamera cam;
  CameraStreamOptions options = fake_options(cam);
  // With no waiting time, stop() gives up on the reader at once, and the stuck read is certain to
  // outlast it.
  options.stop_wait = std::chrono::milliseconds(0);
  CameraStream stream(0, 640, 480, options);
  stream.start();
  cam.close_gate();
  // The read has to be inside the driver before stop() is called. Otherwise the reader could end
  // normally and the test would prove nothing.
  cam.wait_until_read_blocked();
  stream.stop();  // returns although the read has not
  // Releasing now would pull the device away from under the read, so stop() leaves that to the
  // reader.
  EXPECT_EQ(cam.log().releases, 0);
  cam.open_gate();
  // Once the gate opens, the reader finishes its read, sees that it was stopped and releases the
  // device itself.
  cam.wait_until_released();
  const auto log = cam.log();
  EXPECT_EQ(log.releases, 1);
  EXPECT_FALSE(log.released_during_read);
}

TEST(CameraStream, ListsTheIndicesThatOpen) {
  // The limit of 5 probes the indices 0 to 4, so 7 is not listed although it would open.
  EXPECT_EQ(CameraStream::list_available_cameras(5, FakeCamera::with([](auto& s) {
                                                      s.openable_indices = {1, 3, 7};
                                                    }).factory()),
            (std::vector<int>{1, 3}));
  // When nothing opens, the list still offers index 0 rather than being empty.
  EXPECT_EQ(
      CameraStream::list_available_cameras(5, FakeCamera::with([](auto& s) { s.openable_indices = {}; }).factory()),
      (std::vector<int>{0}));
  auto cam = FakeCamera::with([](auto& s) { s.openable_indices = {0, 1}; });
  CameraStream::list_available_cameras(2, cam.factory());
  EXPECT_EQ(cam.log().releases, 2);  // every probed device is let go again
}

// The real cv::VideoCapture path, fed a short MJPG recording instead of a camera.
TEST(CameraStream, StreamsARecordedVideoThroughVideoCapture) {
  testing::TempDir dir;
  const auto video = dir.path() / "clip.avi";
  // The last frame's blue value is 23 * 10 = 230, which still fits into a byte.
  constexpr int kFrames = 24;
  {
    // The writer lives in its own block because its destructor completes the file, which must
    // happen before the stream opens it.
    cv::VideoWriter writer(path_to_utf8(video), cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0,
                           cv::Size(320, 240));
    ASSERT_TRUE(writer.isOpened()) << "this OpenCV cannot write MJPG .avi files";
    for (int i = 0; i < kFrames; ++i) {
      // Frames grow brighter, so the newest one is the brightest.
      writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(i * 10, 40, 200)));
    }
  }
  CameraStreamOptions options;
  // The factory ignores the camera and opens the clip, so the stream runs its usual path on a real
  // OpenCV capture.
  options.device_factory = [video] { return make_opencv_file_device(video); };
  options.retry_pause = std::chrono::milliseconds(1);
  CameraStream stream(0, std::nullopt, std::nullopt, options);
  stream.start();
  // The clip has one size whatever is requested, so the stream must settle on what the frames
  // measure.
  EXPECT_EQ(stream.width(), 320);
  EXPECT_EQ(stream.height(), 240);
  EXPECT_NO_THROW(stream.capture_still(dir.path() / "still.jpg"));

  // The reader runs to the end of the clip; the last frame is the one held.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int blue = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto rgb = stream.get_latest_frame_rgb();
    ASSERT_TRUE(rgb);
    blue = rgb->at<cv::Vec3b>(120, 160)[2];
    // Neighboring frames differ by 10, so a tolerance of 6 allows for compression and still tells
    // 230 from the 220 before it.
    if (std::abs(blue - (kFrames - 1) * 10) <= 6) break;
    std::this_thread::yield();
  }
  // Also reports the case where the time ran out, with the last blue value seen.
  EXPECT_NEAR(blue, (kFrames - 1) * 10, 6);
  stream.stop();
}

}  // namespace
}  // namespace penrova
