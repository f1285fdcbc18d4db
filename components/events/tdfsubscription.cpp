// The TDF subscription service: registration, queueing and the once-a-frame delivery.
#include "components/events/tdfsubscription.h"

#include <algorithm>

#include "libs/corelibs/base/assert.h"

namespace NTDFSubscription
{
TDFSubscriptionService* TDFSubscriptionService::Instance = nullptr;

TDFSubscriber::~TDFSubscriber()
{
    VD_ASSERT(TDFSubscriptionService::Instance != NULL);
    if (TDFSubscriptionService::Instance)
        TDFSubscriptionService::Instance->RemoveSubscriber(this);
}

void TDFSubscriber::OnTdfChanged(u32, const char*)
{
}

void TDFSubscriptionService::QueueNotification(u32 type_hash, const char* text)
{
    m_Pending.push_back({type_hash, text ? text : ""});
}

void TDFSubscriptionService::DispatchNotifications()
{
    // Subscribers may queue further notifications or go away while theirs are delivered: the queue is
    // taken first, and each array is read by index afresh.
    std::vector<SNotification> pending;
    pending.swap(m_Pending);
    ++m_Dispatching;
    for (const SNotification& notification : pending)
    {
        auto found = m_Subscribers.find(notification.m_TypeHash);
        if (found == m_Subscribers.end())
            continue;
        std::vector<TDFSubscriber*>& subscribers = found->second;
        for (size_t i = 0; i < subscribers.size(); ++i)
            if (TDFSubscriber* subscriber = subscribers[i])
                subscriber->OnTdfChanged(notification.m_TypeHash, notification.m_Text.c_str());
    }
    if (--m_Dispatching == 0 && m_HasRemoved)
    {
        m_HasRemoved = false;
        RemoveSubscriber(nullptr);
    }
}

void TDFSubscriptionService::RemoveSubscriber(TDFSubscriber* subscriber)
{
    if (m_Dispatching > 0)
    {
        // The arrays are being walked: clear the entries now and drop them after the delivery.
        for (auto& [hash, subscribers] : m_Subscribers)
            std::replace(subscribers.begin(), subscribers.end(), subscriber, static_cast<TDFSubscriber*>(nullptr));
        m_HasRemoved = true;
        return;
    }
    for (auto& [hash, subscribers] : m_Subscribers)
        subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), subscriber), subscribers.end());
}

void RegisterInstance(TDFSubscriber* subscriber, u32 type_hash)
{
    if (!TDFSubscriptionService::Instance || type_hash == 0 || !subscriber)
        return;
    TDFSubscriptionService::Instance->GetSubscribers(type_hash).push_back(subscriber);
}
} // namespace NTDFSubscription
