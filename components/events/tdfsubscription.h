// Change notifications for data built from typed-data (TDF) types: subscribers register for type
// hashes, changes are queued with a text and delivered once a frame.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

namespace NTDFSubscription
{
/// Base of objects that rebuild themselves when data of a TDF type changes.
class TDFSubscriber
{
public:
    virtual ~TDFSubscriber();
    /// Called for each notification of a registered type hash; does nothing by default.
    virtual void OnTdfChanged(u32 type_hash, const char* text);
};

/// The process-wide queue of change notifications and the subscribers of each type hash.
class TDFSubscriptionService
{
public:
    static TDFSubscriptionService* Instance;

    TDFSubscriptionService() = default;
    TDFSubscriptionService(const TDFSubscriptionService&) = delete;
    TDFSubscriptionService& operator=(const TDFSubscriptionService&) = delete;

    /// The subscribers of a type hash in registration order (an empty array is made when absent).
    std::vector<TDFSubscriber*>& GetSubscribers(u32 type_hash) { return m_Subscribers[type_hash]; }
    /// Queues (type hash, copy of the text); a null text queues an empty one.
    void QueueNotification(u32 type_hash, const char* text);
    /// Delivers every queued notification in order to the subscribers of its hash, then empties the queue.
    void DispatchNotifications();
    size_t GetPendingCount() const { return m_Pending.size(); }
    /// Removes every occurrence of the subscriber (kept order); during a delivery the entries are
    /// cleared and dropped when it ends.
    void RemoveSubscriber(TDFSubscriber* subscriber);

private:
    struct SNotification
    {
        u32 m_TypeHash;
        std::string m_Text;
    };
    std::map<u32, std::vector<TDFSubscriber*>> m_Subscribers;
    std::vector<SNotification> m_Pending;
    u32 m_Dispatching = 0;
    bool m_HasRemoved = false;
};

/// Appends the subscriber to the hash's array when the service exists, the hash is not 0 and the
/// subscriber is not null (twice registered: notified twice).
void RegisterInstance(TDFSubscriber* subscriber, u32 type_hash);
} // namespace NTDFSubscription
