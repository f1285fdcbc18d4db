// The process-wide UI interface that the graphics engine calls: null until the UI manager has
// finished its initialisation.
#pragma once

/// Interface of the UI manager as the rest of the engine reaches it.
class IUIManager
{
public:
    virtual ~IUIManager() = default;
};

/// The running UI manager, or null before it is ready (callers check for null before each call).
IUIManager* GetUIManager();
/// Stored by the UI manager at the end of its initialisation, just before it marks itself ready;
/// null when it goes away.
void SetUIManager(IUIManager* manager);
