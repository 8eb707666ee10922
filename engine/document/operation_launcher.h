// The one way an operation runs on a document's worker slot: its context (stop token, settings
// snapshot, throttled progress, memory watch), its typed outcome and its completion message.
//
// A body has the shape
//     Outcome Run(const Request& request, RowSource& rows, OperationContext& context);
// The launcher is generic over it: it takes an OperationBody, a callable `Outcome(OperationContext&)`,
// and each operation wraps its request and its own row source into that callable (the closure owns
// both, so they live on the worker from the launch to the end of the run). What the body needs of the
// document is put into the request on the UI thread before the launch (FactsOf), so that the body reads
// none of the document's fields on the worker:
//     request->document = FactsOf(doc);
//     auto rows = std::make_unique<RowSource>(doc.ReadView());
//     doc.LaunchOperation(OP_SPLIT_EQUALLY, completionWindow,
//                         [request = std::move(request), protectedPaths, rows = std::move(rows)](
//                             OperationContext& c) {
//                             c.SetProtected(protectedPaths);
//                             return SplitEquallyRun(*request, *rows, c);
//                         });
// (LaunchSplitEqually in operations/split_equally/split_equally.cpp).
// Everything the body throws is caught at its edge and ends the run as Failed with the exception's text;
// every launched run posts exactly one completion, after the slot was made idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/common/run_pool.h"
#include "engine/document/document_id.h"
#include "engine/document/operation_results.h"
#include "engine/document/worker_control.h"
#include "engine/writing/result_check.h"
#include "platform/memory_status.h"
#include "platform/messaging.h"

class AppSettings;
class CMemStatusMonitor;
namespace platform {
class ReplacingFileCalls;
}

// How an operation ended.
enum class OutcomeKind : int32_t { Completed, Cancelled, Failed };

// What a body returns: how it ended, the text the user is told (a failure's reason, a cancel's cause such
// as the memory limit; empty when there is nothing to add) and its typed report (result paths, counts).
struct Outcome {
    OutcomeKind kind = OutcomeKind::Failed;
    std::string text;
    std::unique_ptr<OperationReport> report;

    static Outcome Completed(std::unique_ptr<OperationReport> report = {});
    static Outcome Cancelled(std::string text = {}, std::unique_ptr<OperationReport> report = {});
    static Outcome Failed(std::string text, std::unique_ptr<OperationReport> report = {});
};

// The payload of every completion message: which operation ended, on which document, and its outcome.
// The receiver owns it.
struct OperationCompletion : platform::MessagePayload {
    OperationCode operation = OP_NONE;
    // The document the run was launched on, so that a receiver that outlives the document's windows
    // (the main window) finds it again, or finds it closed.
    DocumentId document = 0;
    Outcome outcome;

    bool Succeeded() const { return outcome.kind == OutcomeKind::Completed; }
    // The report as the given type, or null when the body gave none (or another type).
    template <typename T>
    T* Report() const
    {
        return dynamic_cast<T*>(outcome.report.get());
    }
};

// The percent of `done` over `total` in 64-bit arithmetic (no product overflows, even near the 64-bit
// limit), rounded down and clamped to 0..100 (100 only when done reaches total); 0 when total is not
// positive.
int32_t ProgressPercent(int64_t done, int64_t total);

// What a running body gets from the launcher. Used only on the worker thread of its run.
class OperationContext {
public:
    // Receives each percent that differs from the last one posted.
    using ProgressSink = std::function<void(int32_t percent)>;

    // `settings` and `monitor` outlive the run; `requestStop` asks the run to stop (the memory watch uses
    // it); `privateBytes` reads the process's private bytes for the memory watch.
    OperationContext(std::stop_token stop, const AppSettings& settings, CMemStatusMonitor& monitor,
                     std::function<void()> requestStop, ProgressSink progress,
                     std::function<bool(uint64_t&)> privateBytes = platform::ProcessPrivateBytes);

    // True once the user, closing, a new launch or the memory watch asked the run to stop. Poll it per
    // row or per unit of work.
    bool StopRequested() const { return stop_.stop_requested(); }
    const std::stop_token& StopToken() const { return stop_; }
    // The settings as they were at the launch (the UI thread may change its own meanwhile).
    const AppSettings& Settings() const { return settings_; }

    // Posts the percent of done over total when it differs from the last one posted. True when it
    // posted.
    bool ReportProgress(int64_t done, int64_t total);
    // The last percent posted, -1 before the first.
    int32_t LastPercent() const { return lastPercent_; }
    // For a run that starts its work over another way: percents below the last one posted are no longer
    // posted, so that the bar never goes back.
    void HoldProgress() { floor_ = lastPercent_; }
    // A run too small to show progress (an in-grid edit of at most 1,000 rows): the launcher then posts
    // no final 100 either, so the run posts no progress message at all.
    void SetQuiet() { quiet_ = true; }
    bool Quiet() const { return quiet_; }

    // The memory watch, after each segment or every 10,000 rows: at the second excess of the limit in
    // this run it sets OutOfMemory() and asks the run to stop. True when it did so.
    bool CheckMemoryLimit();
    bool OutOfMemory() const { return outOfMemory_.load(std::memory_order_acquire); }
    // What the memory limit leaves the run now (MemoryLeftUnderLimit), for memory about to be taken at once.
    uint64_t MemoryLeft() const;

    // The threads the run may use, its worker included (the size of a RunPool it makes); 1 keeps every
    // unit of work on the worker.
    int32_t Threads() const { return threads_; }
    void SetThreads(int32_t threads) { threads_ = threads < 1 ? 1 : threads; }

    // The files no result of the run may replace: what it reads and every open document that is modified
    // or busy, listed on the UI thread at the launch. Checked with CheckResultTarget before a result opens.
    const ProtectedPaths& Protected() const { return protected_; }
    void SetProtected(ProtectedPaths paths) { protected_ = std::move(paths); }
    // The system calls result files are written with; null for the system's own (tests make writes fail).
    platform::ReplacingFileCalls* FileCalls() const { return fileCalls_; }
    void SetFileCalls(platform::ReplacingFileCalls* calls) { fileCalls_ = calls; }

private:
    std::stop_token stop_;
    const AppSettings& settings_;
    CMemStatusMonitor& monitor_;
    std::function<void()> requestStop_;
    ProgressSink progress_;
    std::function<bool(uint64_t&)> privateBytes_;
    int32_t lastPercent_ = -1;
    int32_t floor_ = -1;
    bool quiet_ = false;
    std::atomic<bool> outOfMemory_{false};
    int32_t threads_ = RunThreads();
    ProtectedPaths protected_;
    platform::ReplacingFileCalls* fileCalls_ = nullptr;
};

// A body as the launcher runs it (see the top of this file): any callable `Outcome(OperationContext&)`,
// kept by value. Move-only, so that it may own what only moves (a request holding row indexes, a row
// source holding its file handle).
class OperationBody {
public:
    OperationBody() = default;
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OperationBody> &&
                                          std::is_invocable_r_v<Outcome, std::decay_t<F>&, OperationContext&>>>
    OperationBody(F&& body) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(body)))
    {
    }
    OperationBody(OperationBody&&) noexcept = default;
    OperationBody& operator=(OperationBody&&) noexcept = default;

    explicit operator bool() const { return impl_ != nullptr; }
    Outcome operator()(OperationContext& context) { return impl_->Call(context); }
    // Destroys the callable and what it owns.
    void Reset() { impl_.reset(); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual Outcome Call(OperationContext& context) = 0;
    };
    template <typename F>
    struct Model : Concept {
        explicit Model(F&& f) : callable(std::move(f)) {}
        explicit Model(const F& f) : callable(f) {}
        Outcome Call(OperationContext& context) override { return callable(context); }
        F callable;
    };
    std::unique_ptr<Concept> impl_;
};

// The messages an operation posts and its name in messages when its body gave no report.
struct OperationMessages {
    uint32_t progress = 0;
    uint32_t completion = 0;
    const char* name = "";
};
// The messages of an operation code; zeros (and an empty name) for OP_NONE and OP_JOIN_PENDING, which
// run nothing.
OperationMessages MessagesOf(OperationCode code);

// The text of an operation that is not built yet.
inline constexpr const char* kOperationNotAvailable = "This operation is not available in this version of Vantrel.";
// The body of an operation that is not built yet: ends as Failed with kOperationNotAvailable and the
// report type its completion handler reads (so the user is told, and a record in use is released).
Outcome NotAvailable(OperationCode code);
