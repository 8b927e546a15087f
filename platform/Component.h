// TComponent: ownership the way the original runtime had it. Each owner
// keeps a list of what it owns and frees it newest first when it is freed
// (QObject parenting frees oldest first and cannot be used for this).
// A component removes itself from its owner's list when freed.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <functional>
#include <vector>

namespace nrv {

class NRV_PLATFORM_EXPORT TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const QString& Name() const { return name_; }
    virtual void SetName(const QString& name) { name_ = name; }

    int ComponentCount() const { return int(owned_.size()); }
    TComponent* Components(int index) const { return owned_.at(std::size_t(index)); }
    // The owned component of that name, compared without regard to case; nullptr if none.
    TComponent* FindComponent(const QString& name) const;

    void InsertComponent(TComponent* child);
    void RemoveComponent(TComponent* child);
    // Frees every owned component, newest first (each through Free).
    void DestroyComponents();
    // Runs BeforeDestruction, then deletes the component.
    void Free();

    // Second phase of creation, run by TApplication::CreateForm after the
    // constructor (which never throws): forms and data modules run their
    // creation handler here, guarded.
    virtual void AfterConstruction() {}
    // Run by Free before the destructor, while the whole object still exists:
    // forms run their destruction handler here, guarded.
    virtual void BeforeDestruction() {}

    // Called once when the component starts being freed (before its owned
    // components go); listeners may drop their references.
    void AddFreeNotification(std::function<void(TComponent*)> listener);

    // True once the destructor has started.
    bool Destroying() const { return destroying_; }

private:
    TComponent* owner_ = nullptr;
    QString name_;
    std::vector<TComponent*> owned_;
    std::vector<std::function<void(TComponent*)>> freeListeners_;
    bool destroying_ = false;
};

// Runs handler; an exception it throws is shown with the standard error box
// (EAbort silently) instead of unwinding further. Returns false when it threw.
NRV_PLATFORM_EXPORT bool RunGuarded(const std::function<void()>& handler);

} // namespace nrv
