#include "events/MqttOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/MosquittoBroker.h"

namespace {

using namespace std::chrono_literals;

const std::string Online = R"({"v":1,"status":"online"})";
const std::string Offline = R"({"v":1,"status":"offline"})";

EventLine Line(const std::string& type, const std::string& json, const std::string& source, bool retained = false)
{
    return EventLine{type, json, source, retained, false};
}

MqttSettings Local(int port)
{
    MqttSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = port;
    settings.ClientId = "unit";
    return settings;
}

std::string Broker(int port) { return "127.0.0.1:" + std::to_string(port); }

// Polls what has no event to wait on (the output's state), every 20 ms up to 10 s.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + MosquittoBroker::Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> NoticesOnceThere(MqttOutput& output)
{
    std::vector<std::string> notices;
    Eventually([&] {
        notices = output.TakeNotices();
        return !notices.empty();
    });
    return notices;
}

template <class Action>
std::chrono::steady_clock::duration Timed(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
}

}

TEST(ParseMqttAddress, ReadsEachPart)
{
    struct Case
    {
        const char* Address;
        const char* Host;
        int Port;
        bool Tls;
        const char* UserName;
        const char* Password;
        const char* Prefix;
    };
    const Case cases[] = {
        {"mqtt://broker", "broker", 1883, false, "keep", "kept", "zembrant"},
        {"mqtts://broker.example", "broker.example", 8883, true, "keep", "kept", "zembrant"},
        {"MQTTS://broker:8884/radio/north/", "broker", 8884, true, "keep", "kept", "radio/north"},
        {"mqtt://bob:s%40cr%3At@10.0.0.2:1884", "10.0.0.2", 1884, false, "bob", "s@cr:t", "zembrant"},
        // A login without a password leaves none.
        {"mqtt://alice@host/", "host", 1883, false, "alice", "", "zembrant"},
        {"mqtt://[::1]:1999/x", "::1", 1999, false, "keep", "kept", "x"},
    };
    for (const Case& c : cases) {
        MqttSettings settings;
        settings.Host = "old";
        settings.Port = 1;
        settings.Tls = !c.Tls;
        settings.UserName = "keep";
        settings.Password = "kept";
        std::string error;
        ASSERT_TRUE(ParseMqttAddress(c.Address, settings, error)) << c.Address << ": " << error;
        EXPECT_EQ(settings.Host, c.Host) << c.Address;
        EXPECT_EQ(settings.Port, c.Port) << c.Address;
        EXPECT_EQ(settings.Tls, c.Tls) << c.Address;
        EXPECT_EQ(settings.UserName, c.UserName) << c.Address;
        EXPECT_EQ(settings.Password, c.Password) << c.Address;
        EXPECT_EQ(settings.TopicPrefix, c.Prefix) << c.Address;
    }
}

TEST(ParseMqttAddress, NamesWhatIsWrongAndChangesNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"broker:1883", "The MQTT address must start with mqtt:// or mqtts://"},
        {"http://broker", "The MQTT address must start with mqtt:// or mqtts://"},
        {"mqtt://", "The MQTT address names no host"},
        {"mqtt://bob@:1884/x", "The MQTT address names no host"},
        {"mqtt://host:0", "The MQTT port \"0\" is not a port number (1 to 65535)"},
        {"mqtt://host:65536", "The MQTT port \"65536\" is not a port number (1 to 65535)"},
        {"mqtt://host:", "The MQTT port \"\" is not a port number (1 to 65535)"},
        {"mqtt://host:18a3", "The MQTT port \"18a3\" is not a port number (1 to 65535)"},
        {"mqtt://bo%4@host", "The MQTT address has a broken %-escape in its user name or password"},
        {"mqtt://host/site/#", "The MQTT topic prefix \"site/#\" holds a wildcard (+ or #)"},
        {"mqtt://[::1:1883", "The MQTT address has a broken [IPv6] host"},
    };
    for (const auto& [address, expected] : cases) {
        MqttSettings settings;
        settings.UserName = "keep";
        std::string error;
        EXPECT_FALSE(ParseMqttAddress(address, settings, error)) << address;
        EXPECT_EQ(error, expected) << address;
        EXPECT_EQ(settings.Host, "localhost") << address;
        EXPECT_EQ(settings.Port, 1883) << address;
        EXPECT_EQ(settings.UserName, "keep") << address;
    }
}

TEST(MqttOutput, SendsEachEventUnderItsTopicAndSaysOnlineThenOffline)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.IsRunning()) << broker.Log();
    MqttCollector live(broker.Port());
    ASSERT_TRUE(live.WaitUntilSubscribed());
    {
        MqttOutput output(Local(broker.Port()));
        output.Publish(Line("grant", R"({"type":"grant"})", "C94/1-3"));
        output.Publish(Line("system", R"({"type":"system"})", "C94/1-3", true));
        output.Publish(Line("rate", R"({"type":"rate"})", ""));
        EXPECT_TRUE(output.Drain(10s));
        ASSERT_TRUE(live.WaitForCount(4));
        EXPECT_EQ(live.Received(), (MqttCollector::Messages{
                                       {"zembrant/status/unit", Online, 1, true},
                                       {"zembrant/C94/1-3/grant", R"({"type":"grant"})", 0, false},
                                       {"zembrant/C94/1-3/system", R"({"type":"system"})", 1, true},
                                       {"zembrant/rate", R"({"type":"rate"})", 0, false},
                                   }));

        // A newcomer gets the states at once, and none of the stream.
        MqttCollector late(broker.Port());
        ASSERT_TRUE(late.WaitForCount(2));
        MqttCollector::Messages retained = late.Received();
        std::sort(retained.begin(), retained.end(), [](const auto& a, const auto& b) { return a.Topic < b.Topic; });
        EXPECT_EQ(retained, (MqttCollector::Messages{
                                {"zembrant/C94/1-3/system", R"({"type":"system"})", 1, true},
                                {"zembrant/status/unit", Online, 1, true},
                            }));
        EXPECT_TRUE(output.TakeNotices().empty());
        EXPECT_EQ(output.Dropped(), 0u);
    }
    ASSERT_TRUE(live.WaitForCount(5));
    EXPECT_EQ(live.Received().back(), (MQTTMESSAGE{"zembrant/status/unit", Offline, 1, true}));
}

TEST(MqttOutput, KeepsTheNewestEventsWhileTheBrokerIsAway)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.IsRunning()) << broker.Log();
    MqttCollector live(broker.Port(), "zembrant/C94/#");
    ASSERT_TRUE(live.WaitUntilSubscribed());
    MqttOutput output(Local(broker.Port()));
    ASSERT_TRUE(Eventually([&] { return output.IsConnected(); }));

    broker.Stop();
    ASSERT_TRUE(Eventually([&] { return !output.IsConnected(); }));
    constexpr size_t Extra = 5;
    // From a second thread, as the feed's thread is not the one that made the output.
    std::jthread([&] {
        for (size_t n = 0; n < MqttOutput::QueueCapacity + Extra; ++n)
            output.Publish(Line("grant", "{\"n\":" + std::to_string(n) + "}", "C94/1-3"));
    }).join();
    EXPECT_EQ(output.Dropped(), Extra);
    EXPECT_FALSE(output.Drain(0ms));

    ASSERT_TRUE(broker.Start()) << broker.Log();
    EXPECT_TRUE(output.Drain(10s));
    ASSERT_TRUE(live.WaitForCount(MqttOutput::QueueCapacity));
    const MqttCollector::Messages received = live.Received();
    ASSERT_EQ(received.size(), MqttOutput::QueueCapacity);
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i].Payload, "{\"n\":" + std::to_string(i + Extra) + "}");
    EXPECT_EQ(output.TakeNotices(),
              (std::vector<std::string>{
                  "lost the MQTT broker " + Broker(broker.Port())
                      + ": the connection was lost; events wait, up to 10000",
                  "reached the MQTT broker " + Broker(broker.Port()) + " again; 5 events were dropped meanwhile",
              }));
}

TEST(MqttOutput, ChecksTheLoginOnce)
{
    MosquittoBroker broker("bob", "right");
    ASSERT_TRUE(broker.IsRunning()) << broker.Log();
    struct Case
    {
        const char* Password;
        bool Connects;
        std::string Notice;
    };
    const Case cases[] = {
        {"right", true, ""},
        {"wrong", false, "the MQTT broker " + Broker(broker.Port()) + " refused the login of bob: not authorised"},
    };
    for (const Case& c : cases) {
        MqttSettings settings = Local(broker.Port());
        settings.UserName = "bob";
        settings.Password = c.Password;
        auto output = std::make_unique<MqttOutput>(settings);
        if (c.Connects) {
            EXPECT_TRUE(Eventually([&] { return output->IsConnected(); })) << c.Password;
            EXPECT_TRUE(output->TakeNotices().empty()) << c.Password;
        } else {
            EXPECT_EQ(NoticesOnceThere(*output), std::vector<std::string>{c.Notice});
            EXPECT_FALSE(output->IsConnected());
            // Given up: nothing left to wait for.
            output->Publish(Line("grant", "{}", ""));
            EXPECT_FALSE(output->Drain(10s));
            EXPECT_TRUE(output->TakeNotices().empty());
        }
        EXPECT_LT(Timed([&] { output.reset(); }), 3s) << c.Password;
    }
}

TEST(MqttOutput, WithoutABrokerTellsOnceAndEndsAtOnce)
{
    const int port = MosquittoBroker::FreePort();
    auto output = std::make_unique<MqttOutput>(Local(port));
    EXPECT_EQ(NoticesOnceThere(*output),
              std::vector<std::string>{"cannot reach the MQTT broker " + Broker(port) + ": connection refused"});
    output->Publish(Line("grant", "{}", ""));
    EXPECT_FALSE(output->Drain(50ms));
    EXPECT_FALSE(output->IsConnected());
    EXPECT_LT(Timed([&] { output.reset(); }), 3s);
}

TEST(MqttOutput, EndsAtOnceWhileWaitingToReconnect)
{
    MosquittoBroker broker;
    auto output = std::make_unique<MqttOutput>(Local(broker.Port()));
    ASSERT_TRUE(Eventually([&] { return output->IsConnected(); }));
    broker.Stop();
    ASSERT_TRUE(Eventually([&] { return !output->IsConnected(); }));
    EXPECT_LT(Timed([&] { output.reset(); }), 3s);
}

TEST(MqttOutput, ReachesABrokerThatStartsLater)
{
    MosquittoBroker broker;
    broker.Stop();
    MqttOutput output(Local(broker.Port()));
    EXPECT_EQ(NoticesOnceThere(output).size(), 1u);
    // Retained, so that it reaches the collector whichever of the two connects first.
    output.Publish(Line("system", R"({"type":"system"})", "C94/1-3", true));

    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttCollector live(broker.Port(), "zembrant/C94/#");
    ASSERT_TRUE(live.WaitForCount(1));
    EXPECT_EQ(live.Received(),
              (MqttCollector::Messages{{"zembrant/C94/1-3/system", R"({"type":"system"})", 1, true}}));
    EXPECT_EQ(output.TakeNotices(), std::vector<std::string>{"reached the MQTT broker " + Broker(broker.Port())});
}
