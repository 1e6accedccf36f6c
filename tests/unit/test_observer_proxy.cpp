/*
 * Delivers notifications through an ObserverProxy and checks which window slots run. The proxy
 * links a key to the slot named after it with "Action" added, so "refresh" reaches refreshAction.
 * Each test makes its own NotificationCenter, which keeps its registrations apart from the default
 * centre, and delivery is finished when the send call returns, since the counters are compared
 * straight afterwards. The window and the centre are declared before the proxies, so they outlive
 * them.
 */
#include "framework/ui/ObserverProxy.h"

#include <QtTest>

#include <memory>

namespace {

class Window : public QObject {
    Q_OBJECT
public:
    int kitchenSinks = 0;
    int refreshes = 0;
    QObject* lastSender = nullptr;
    // Runs after the counters are updated, so a test can change the set of observers in the middle
    // of a delivery.
    std::function<void()> onKitchenSink;

public slots:
    void vocalyneKitchenSinkAction(const NotificationCenter::Notification& notification)
    {
        ++kitchenSinks;
        lastSender = notification.object;
        if (onKitchenSink)
            onKitchenSink();
    }
    void refreshAction() { ++refreshes; }
};

} // namespace

class TestObserverProxy : public QObject {
    Q_OBJECT

private slots:
    void callsHandlerNamedAfterNotification();
    void senderFilterAndRemoval();
    void proxyDestroyedDuringDelivery();
};

void TestObserverProxy::callsHandlerNamedAfterNotification()
{
    NotificationCenter center;
    Window window;
    auto proxy = std::make_unique<ObserverProxy>(&window, &center);
    proxy->addObserverForKey("vocalyneKitchenSink");
    proxy->addObserverForKey("refresh");
    // The keys come back sorted, not in the order they were added.
    QCOMPARE(proxy->keyPaths().keys(), QStringList({"refresh", "vocalyneKitchenSink"}));
    QCOMPARE(proxy->keyPaths().value("refresh"), QString(""));

    QObject sender;
    ObserverProxy::sendNotification("vocalyneKitchenSink", &sender, &center);
    QCOMPARE(window.kitchenSinks, 1);
    QCOMPARE(window.lastSender, &sender);
    proxy->postNotification("refresh"); // a handler without the argument
    QCOMPARE(window.refreshes, 1);
    proxy->postNotification("vocalyneKitchenSink");
    // postNotification gives the proxy itself as the sender.
    QCOMPARE(window.lastSender, proxy.get());
    ObserverProxy::sendNotification("vocalyneKitchenSink"); // the default centre: not ours
    QCOMPARE(window.kitchenSinks, 2);

    // Ending the proxy must end both registrations, although the window is still alive and could
    // be called.
    proxy.reset();
    ObserverProxy::sendNotification("vocalyneKitchenSink", nullptr, &center);
    ObserverProxy::sendNotification("refresh", nullptr, &center);
    QCOMPARE(window.kitchenSinks, 2);
    QCOMPARE(window.refreshes, 1);
}

void TestObserverProxy::senderFilterAndRemoval()
{
    NotificationCenter center;
    Window window;
    ObserverProxy proxy(&window, &center);
    auto sender = std::make_unique<QObject>();
    QObject other;
    // Bound to one sender: the post from other below must not count.
    proxy.addObserverForKey("vocalyneKitchenSink", sender.get());
    proxy.addObserverForKey("refresh");

    ObserverProxy::sendNotification("vocalyneKitchenSink", &other, &center);
    QCOMPARE(window.kitchenSinks, 0);
    ObserverProxy::sendNotification("vocalyneKitchenSink", sender.get(), &center);
    QCOMPARE(window.kitchenSinks, 1);
    // A registration for a sender that is gone does not become one for posts without sender.
    sender.reset();
    ObserverProxy::sendNotification("vocalyneKitchenSink", nullptr, &center);
    QCOMPARE(window.kitchenSinks, 1);

    proxy.removeObserverWithKey("refresh");
    QVERIFY(!proxy.keyPaths().contains("refresh"));
    ObserverProxy::sendNotification("refresh", nullptr, &center);
    QCOMPARE(window.refreshes, 0);
}

// Two windows observe; the first one's handler closes the second, whose proxy goes with it.
void TestObserverProxy::proxyDestroyedDuringDelivery()
{
    NotificationCenter center;
    Window first;
    Window second;
    ObserverProxy firstProxy(&first, &center);
    auto secondProxy = std::make_unique<ObserverProxy>(&second, &center);
    firstProxy.addObserverForKey("vocalyneKitchenSink");
    secondProxy->addObserverForKey("vocalyneKitchenSink");
    // The second registration is still waiting when this runs, because the first was added
    // earlier. Delivery must therefore check that an observer still exists before calling it.
    first.onKitchenSink = [&] { secondProxy.reset(); };

    ObserverProxy::sendNotification("vocalyneKitchenSink", nullptr, &center);
    QCOMPARE(first.kitchenSinks, 1);
    QCOMPARE(second.kitchenSinks, 0);
}

QTEST_GUILESS_MAIN(TestObserverProxy)
#include "test_observer_proxy.moc"
