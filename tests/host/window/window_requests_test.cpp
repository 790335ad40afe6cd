/*
 * Tests the queue through which any thread posts glut_message requests with post_window_request
 * and one thread runs them with run_window_requests. noting_message records which poster and
 * sequence number ran, and on which thread, into vectors the fixture owns, and counts its
 * destructions. That lets the tests check the order, the running thread and who deletes a message.
 * A message made without a completion is deleted by the drain after it runs. One made with a
 * completion is signalled and left for its poster to delete. TearDown drains once more so nothing
 * posted is left for the next test.
 */
#include "host/window/window_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace host {
namespace {

// A request that notes where and in which order it ran, and counts its
// destructions.
class noting_message : public glut_message {
 public:
  // with_completion is passed to glut_message. The two vectors are borrowed and must outlive every
  // run of the message.
  noting_message(bool with_completion, int poster, int sequence,
                 std::vector<std::pair<int, int>>* ran,
                 std::vector<std::thread::id>* ran_on)
      : glut_message(with_completion),
        poster_(poster),
        sequence_(sequence),
        ran_(ran),
        ran_on_(ran_on) {}
  ~noting_message() override { destroyed.fetch_add(1); }

  // Writes the shared vectors with no lock; this relies on only the draining thread calling
  // execute.
  void execute() override {
    ran_->emplace_back(poster_, sequence_);
    ran_on_->push_back(std::this_thread::get_id());
  }

  // Counts destructions across all instances; SetUp sets it back to zero for each test.
  static inline std::atomic<int> destroyed{0};

 private:
  int poster_;
  int sequence_;
  std::vector<std::pair<int, int>>* ran_;
  std::vector<std::thread::id>* ran_on_;
};

class WindowRequests : public testing::Test {
 protected:
  void SetUp() override { noting_message::destroyed = 0; }
  void TearDown() override { run_window_requests(); }

  // Touched only by the thread that runs the requests.
  std::vector<std::pair<int, int>> ran_;
  std::vector<std::thread::id> ran_on_;
};

// Four threads post 200 requests each while this thread drains. Requests must run in order within
// each poster though posters interleave, all of them on this thread, and each message must be
// deleted once.
TEST_F(WindowRequests, RunInOrderPerPosterOnTheDrainingThread) {
  constexpr int posters = 4;
  constexpr int per_poster = 200;
  std::atomic<int> posters_done{0};
  std::vector<std::thread> threads;
  for (int poster = 0; poster < posters; ++poster) {
    threads.emplace_back([&, poster] {
      for (int sequence = 0; sequence < per_poster; ++sequence) {
        post_window_request(
            new noting_message(false, poster, sequence, &ran_, &ran_on_));
      }
      posters_done.fetch_add(1);
    });
  }
  // Drain while the posters are still posting, as idle_step does.
  while (posters_done.load() < posters) run_window_requests();
  // A post can land after the last drain inside the loop has taken the queue, so one more drain is
  // needed once every poster is done.
  run_window_requests();
  for (std::thread& thread : threads) thread.join();

  ASSERT_EQ(ran_.size(), static_cast<std::size_t>(posters * per_poster));
  // next holds the sequence number expected next from each poster; a skipped or swapped request
  // fails here.
  std::vector<int> next(posters, 0);
  for (const auto& [poster, sequence] : ran_) {
    EXPECT_EQ(sequence, next[poster]) << "poster " << poster;
    next[poster] = sequence + 1;
  }
  for (const std::thread::id& id : ran_on_) {
    EXPECT_EQ(id, std::this_thread::get_id());
  }
  EXPECT_EQ(noting_message::destroyed.load(), posters * per_poster);
}

// Posting deletes nothing. The drain deletes both messages after running them, so once posted, a
// message without a completion belongs to the queue.
TEST_F(WindowRequests, MessageWithoutCompletionIsDeletedAfterItRuns) {
  post_window_request(new noting_message(false, 0, 0, &ran_, &ran_on_));
  post_window_request(new noting_message(false, 0, 1, &ran_, &ran_on_));
  EXPECT_EQ(noting_message::destroyed.load(), 0);
  run_window_requests();
  EXPECT_EQ(ran_.size(), 2u);
  EXPECT_EQ(noting_message::destroyed.load(), 2);
}

// With a completion, the drain runs the message and signals it but does not delete it: destroyed
// stays 0 until the poster deletes it.
TEST_F(WindowRequests, MessageWithCompletionIsSignalledAndStaysThePosters) {
  noting_message* const message =
      new noting_message(true, 0, 0, &ran_, &ran_on_);
  post_window_request(message);
  run_window_requests();
  EXPECT_EQ(ran_.size(), 1u);
  EXPECT_EQ(noting_message::destroyed.load(), 0);
  message->done()->wait();  // signalled already: returns at once
  delete message;
  EXPECT_EQ(noting_message::destroyed.load(), 1);
}

// The poster blocks on its completion while the main thread drains. Once the wait returns, ran_
// must already hold the entry, and execute must have run on the main thread, not on the poster's.
TEST_F(WindowRequests, PosterWaitsUntilItsRequestHasRun) {
  std::atomic<bool> poster_back{false};
  std::atomic<bool> ran_when_back{false};
  std::thread poster([&] {
    noting_message* const message =
        new noting_message(true, 7, 0, &ran_, &ran_on_);
    post_window_request(message);
    message->done()->wait();
    // The drain wrote ran_ before it signalled.
    ran_when_back = ran_.size() == 1;
    delete message;
    poster_back = true;
  });
  // Drains repeatedly, since the post may come after any given drain.
  while (!poster_back.load()) {
    run_window_requests();
    std::this_thread::yield();
  }
  poster.join();
  EXPECT_TRUE(ran_when_back.load());
  EXPECT_EQ(noting_message::destroyed.load(), 1);
  ASSERT_EQ(ran_on_.size(), 1u);
  EXPECT_EQ(ran_on_[0], std::this_thread::get_id());
}

// An atexit handler whose output shows that exit-time clean-up ran; std::_Exit would skip it.
void say_clean_up_ran() { std::fputs("exit clean-up ran\n", stderr); }

// The death test passes only if the process ends with the message's code 3 and stderr holds the
// clean-up line, which shows the drain ended the process through exit.
TEST(ExitProgramRequest, EndsTheProcessThroughTheNormalExit) {
  EXPECT_EXIT(
      {
        std::atexit(say_clean_up_ran);
        // Never waited for: the process ends inside the drain.
        post_window_request(new glut_message_exit_program(3));
        run_window_requests();
        std::fputs("drain returned\n", stderr);
      },
      testing::ExitedWithCode(3), "exit clean-up ran");
}

// Even when made with just an exit code, the message has a completion that done() returns.
TEST(ExitProgramRequest, IsAlwaysMadeWithACompletion) {
  glut_message_exit_program message(0);
  ASSERT_NE(message.done(), nullptr);
  // Signalled so that its destructor, which waits, returns.
  message.done()->signal();
}

}  // namespace
}  // namespace host
