// PDF pages rendered on several threads at once. Each thread opens the file
// itself: a MuPDF document belongs to the thread (and context clone) that
// opened it. Threads take the next page as they finish one and hand its JPEG
// to a writer thread, so waiting for the disk to take one page (each file is
// synced before it is renamed into place) never holds up drawing the next.
// The calling thread only waits and reports progress, so the callback always
// runs on it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "penrova/cvio/image_header.h"
#include "penrova/documents/page_files.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/source_pages.h"
#include "penrova/foundation/atomic_file.h"

namespace penrova::submission {
namespace fs = std::filesystem;
namespace {

// A page at 200 dpi takes tens of megabytes while it is drawn and encoded, and
// every thread keeps a heap arena of its own, so threads are sized to the
// work: one for every few pages, no more than the cores, and never many.
constexpr unsigned PAGES_PER_THREAD = 3;
constexpr unsigned MAX_RENDER_THREADS = 8;
// A poster-sized (or hostile) page is drawn smaller rather than as gigabytes:
// A0 at 200 dpi, the bound every decoded image keeps to.
constexpr long long MAX_PAGE_PIXELS = cvio::MAX_IMAGE_PIXELS;

struct PageBuffers {
  cv::Mat pixels;
  std::vector<unsigned char> jpeg;
};

// A page encoded and waiting for a writer.
struct EncodedPage {
  int index = 0;
  std::vector<unsigned char> jpeg;
};

struct Failure {
  int index = 0;
  std::string message;
};

class PageRun {
 public:
  PageRun(const fs::path& path, int pages, int renderers)
      : path_(path), pages_(pages), renderers_left_(renderers), paths_(static_cast<std::size_t>(pages)) {}

  // A render thread.
  void work() {
    const LargeBlockReuse reuse;  // outlives the document, whose blocks it may keep
    std::optional<PdfDocument> pdf;
    try {
      pdf.emplace(path_);
    } catch (const std::exception& e) {
      // The file opened a moment ago; the other threads may still manage.
      std::lock_guard lock(mutex_);
      open_error_ = e.what();
    }
    if (pdf) {
      // A thread's pages are drawn and encoded into the same memory in turn.
      PageBuffers buffers;
      for (int index = next_++; index < pages_ && !stopped(index); index = next_++) render(*pdf, index, buffers);
    }
    {
      std::lock_guard lock(mutex_);
      --renderers_left_;
      queued_.notify_all();
    }
    finish_thread();
  }

  // A writer thread: writes pages as they are encoded, until every render
  // thread has finished and nothing is left to write.
  void write() {
    for (;;) {
      EncodedPage page;
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return !queue_.empty() || renderers_left_ == 0; });
        if (queue_.empty()) break;
        page = std::move(queue_.front());
        queue_.pop_front();
        // A page after a failed one would be removed again: it is not written.
        if (failure_ && failure_->index < page.index) continue;
      }
      fs::path written;
      try {
        written = write_page(page.jpeg, page.index + 1);
      } catch (const std::exception& e) {
        fail(page.index,
             "Couldn't save page " + std::to_string(page.index + 1) + " into the captures folder: " + e.what());
        continue;
      }
      std::lock_guard lock(mutex_);
      paths_[static_cast<std::size_t>(page.index)] = std::move(written);
      ++written_;
      spare_.push_back(std::move(page.jpeg));
      changed_.notify_all();
    }
    finish_thread();
  }

  // Waits for the workers, telling `progress` each time a page is written
  // and `page_written` of each page once every page before it is written too.
  void wait(int threads, const SubmissionProgress& progress, const SubmissionPageWritten& page_written) {
    std::unique_lock lock(mutex_);
    int told = 0;
    std::size_t in_order = 0;
    for (;;) {
      changed_.wait(lock, [&] { return written_ != told || finished_ == threads; });
      while (progress && told < written_) {
        const int done = ++told;
        lock.unlock();
        progress(done, pages_);
        lock.lock();
      }
      told = written_;
      while (page_written && in_order < paths_.size() && !paths_[in_order].empty()) {
        const fs::path page = paths_[in_order++];
        lock.unlock();
        page_written(page);
        lock.lock();
      }
      if (finished_ == threads) return;
    }
  }

  // The pages, or the first failure in page order after removing the pages
  // behind it: a reader working page by page would never have written those.
  std::vector<fs::path> result() {
    for (std::size_t i = 0; i < paths_.size() && !failure_; ++i) {
      if (paths_[i].empty())
        failure_ = Failure{static_cast<int>(i),
                           "Couldn't render page " + std::to_string(i + 1) + " of that PDF: " + open_error_};
    }
    if (!failure_) return paths_;
    for (std::size_t i = static_cast<std::size_t>(failure_->index) + 1; i < paths_.size(); ++i) {
      std::error_code ec;
      if (!paths_[i].empty()) fs::remove(paths_[i], ec);
    }
    throw DocumentImportError(failure_->message);
  }

 private:
  // Nothing may escape a worker thread: every failure becomes the page's.
  void render(const PdfDocument& pdf, int index, PageBuffers& buffers) {
    const std::string page = std::to_string(index + 1);
    try {
      buffers.pixels = pdf.render_pixels(index, PAGE_RENDER_DPI, MAX_PAGE_PIXELS, std::move(buffers.pixels));
    } catch (const std::exception& e) {
      fail(index, "Couldn't render page " + page + " of that PDF: " + e.what());
      return;
    }
    try {
      encode_page(buffers.pixels, buffers.jpeg);
    } catch (const std::exception& e) {
      fail(index, "Couldn't save page " + page + " into the captures folder: " + e.what());
      return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back({index, std::move(buffers.jpeg)});
    // The next page is encoded into the memory of one already written.
    buffers.jpeg.clear();
    if (!spare_.empty()) {
      buffers.jpeg = std::move(spare_.back());
      spare_.pop_back();
    }
    queued_.notify_one();
  }

  void fail(int index, std::string message) {
    std::lock_guard lock(mutex_);
    if (!failure_ || index < failure_->index) failure_ = Failure{index, std::move(message)};
  }

  bool stopped(int index) {
    std::lock_guard lock(mutex_);
    return failure_ && failure_->index < index;
  }

  void finish_thread() {
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }

  const fs::path path_;
  const int pages_;
  std::atomic<int> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable queued_;
  int renderers_left_;
  std::deque<EncodedPage> queue_;
  std::vector<std::vector<unsigned char>> spare_;  // written pages' buffers, to encode into again
  std::vector<fs::path> paths_;
  std::optional<Failure> failure_;
  std::string open_error_;
  int written_ = 0;
  int finished_ = 0;
};

}  // namespace

int render_threads(int pages, unsigned cores) {
  const unsigned wanted = (static_cast<unsigned>(std::max(pages, 1)) + PAGES_PER_THREAD - 1) / PAGES_PER_THREAD;
  return static_cast<int>(std::min({std::max(1u, cores), MAX_RENDER_THREADS, wanted}));
}

std::vector<fs::path> pages_from_pdf(const fs::path& path, const SubmissionProgress& progress,
                                     const SubmissionPageWritten& page_written) {
  int pages = 0;
  try {
    pages = PdfDocument(path).page_count();
  } catch (const PdfPasswordError& e) {
    throw DocumentImportError("Couldn't open that PDF: " + std::string(e.what()));
  } catch (const PdfError&) {
    throw DocumentImportError(DAMAGED_PDF_MESSAGE);
  }
  if (pages <= 0) throw DocumentImportError("That PDF has no pages in it.");

  const int threads = render_threads(pages, std::thread::hardware_concurrency());
  PageRun run(path, pages, threads);
  std::vector<std::thread> workers;
  // As many writers as render threads: a writer mostly waits on the disk.
  workers.reserve(static_cast<std::size_t>(2 * threads));
  for (int t = 0; t < threads; ++t) workers.emplace_back([&run] { run.work(); });
  for (int t = 0; t < threads; ++t) workers.emplace_back([&run] { run.write(); });
  run.wait(2 * threads, progress, page_written);
  for (auto& worker : workers) worker.join();
  return run.result();
}

}  // namespace penrova::submission
