#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "corvane/base/channel.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/thread.hpp"

namespace corvane {
namespace {

TEST(SpawnThread, RunsWithItsNameAndStackAndGivesTheResult) {
  auto handle = spawn_thread("launcher-with-a-long-name", 16u << 20, [] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t stack = 0;
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return std::make_pair(std::string(name), stack);
  });
  ASSERT_TRUE(handle);
  auto [name, stack] = handle->join();
  EXPECT_EQ(name, "launcher-with-a");
  EXPECT_GE(stack, 16u << 20);
}

TEST(SpawnThread, VoidThreadsJoin) {
  std::atomic<bool> ran{false};
  auto handle = spawn_thread("worker", 0, [&] { ran = true; });
  ASSERT_TRUE(handle);
  handle->join();
  EXPECT_TRUE(ran);
}

TEST(Channel, ManySendersOneReceiverInOrderPerSender) {
  Channel<std::pair<int, int>> channel;
  std::vector<JoinHandle<void>> senders;
  for (int s = 0; s < 4; ++s) {
    senders.push_back(*spawn_thread("sender", 0, [channel, s] {
      for (int i = 0; i < 1000; ++i) channel.send({s, i});
    }));
  }
  int next[4] = {};
  for (int n = 0; n < 4000; ++n) {
    auto [s, i] = channel.recv().value();
    EXPECT_EQ(i, next[s]++);
  }
  for (auto& h : senders) h.join();
  EXPECT_FALSE(channel.try_recv());
}

TEST(Channel, CloseDrainsThenEnds) {
  Channel<int> channel;
  channel.send(1);
  channel.close();
  EXPECT_FALSE(channel.send(2));
  EXPECT_EQ(channel.recv(), 1);
  EXPECT_EQ(channel.recv(), std::nullopt);
  EXPECT_EQ(channel.recv_for(std::chrono::milliseconds(1)), std::nullopt);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock manual;
  ScopedClock scope(manual);
  auto start = clock().now();
  auto wall = clock().wall_now();
  clock().sleep_for(std::chrono::seconds(30));
  manual.advance(std::chrono::seconds(5));
  EXPECT_EQ(clock().now() - start, std::chrono::seconds(35));
  EXPECT_EQ(clock().wall_now() - wall, std::chrono::seconds(35));
  EXPECT_EQ(manual.sleeps(), std::vector<Clock::Duration>{std::chrono::seconds(30)});
}

}  // namespace
}  // namespace corvane
