/*
 * Keeps owner lists for TComponent. A component joins its owner's list in its constructor. When it
 * is destroyed it calls its free listeners, then frees what it owns newest first, then leaves its
 * owner's list. Free runs BeforeDestruction before delete unless destruction has already begun.
 * RunGuarded stops a handler's exceptions at that point and shows them in the error box.
 */
#include "platform/Component.h"

#include "platform/Application.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"

#include <QDebug>
#include <algorithm>

namespace nrv {

TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    destroying_ = true;
    // The listeners are moved out before the loop, so a listener that adds a notification cannot
    // change the vector being walked, and each listener runs only once.
    auto listeners = std::move(freeListeners_);
    freeListeners_.clear();
    for (auto& l : listeners)
        if (l)
            l(this);
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent* c : owned_)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* child)
{
    // Inserting a child that is already owned here does nothing, so a component never appears
    // twice in owned_.
    if (!child || child->owner_ == this)
        return;
    if (child->owner_)
        child->owner_->RemoveComponent(child);
    owned_.push_back(child);
    child->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* child)
{
    auto it = std::find(owned_.begin(), owned_.end(), child);
    if (it == owned_.end())
        return;
    owned_.erase(it);
    child->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    // RemoveComponent runs before Free and clears the child's owner_, so the child's destructor
    // does not search this list again. Taking back() on each pass gives the newest-first order.
    while (!owned_.empty()) {
        TComponent* c = owned_.back();
        RemoveComponent(c);
        c->Free();
    }
}

void TComponent::Free()
{
    if (!destroying_)
        BeforeDestruction();
    delete this;
}

void TComponent::AddFreeNotification(std::function<void(TComponent*)> listener)
{
    freeListeners_.push_back(std::move(listener));
}

bool RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        ShowStandardError(ExceptionText(e));
    } catch (...) {
        ShowStandardError(QStringLiteral("Unknown exception"));
    }
    return false;
}

} // namespace nrv
