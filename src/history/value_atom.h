#pragma once
// The common shape of the atoms that set values. TValueAtom: one value of
// the object an id path names; Execute resolves the path and sets the new
// value, Invert is the same atom with old and new value exchanged, and with a
// merge key a later change of the same target folds in. TScoreSettingAtom:
// one setting of the score the atom was built for, no path; its inverse sets
// the old value back, taking the score's value at that time as its own old
// value.
#include <concepts>
#include <memory>
#include <utility>

#include "history/score_atom_operation.h"

// Selects the constructor that copies an atom with its values exchanged.
struct TSwapValues {};

template <typename Derived, typename Value>
class TValueAtom : public CScoreAtomOperation {
 public:
  bool Execute() override {
    return EnsureResolved() && static_cast<Derived*>(this)->Set(m_newValue);
  }
  std::unique_ptr<COperation> Invert() override {
    return std::unique_ptr<COperation>(
        new Derived(static_cast<const Derived&>(*this), TSwapValues{}));
  }
  // Same class, same target (merge key and path) and chaining values.
  bool CanMerge(const COperation& later) const override {
    if constexpr (std::equality_comparable<Value>) {
      const auto* other = dynamic_cast<const Derived*>(&later);
      return other && GetMergeKey() != 0 && SameTarget(later) &&
             static_cast<const Derived*>(this)->SameSelector(*other) &&
             other->m_oldValue == m_newValue;
    } else {
      (void)later;
      return false;
    }
  }
  bool Merge(std::unique_ptr<COperation>& later) override {
    m_newValue = static_cast<Derived&>(*later).m_newValue;
    later.reset();
    return true;
  }

  const Value& GetOldValue() const { return m_oldValue; }
  const Value& GetNewValue() const { return m_newValue; }

 protected:
  TValueAtom(Value oldValue, Value newValue)
      : m_oldValue(std::move(oldValue)), m_newValue(std::move(newValue)) {}
  // The inverse: the same path, unresolved, the values exchanged.
  TValueAtom(const TValueAtom& other, TSwapValues)
      : m_oldValue(other.m_newValue), m_newValue(other.m_oldValue) {
    m_targetIds = other.m_targetIds;
    SetDepth(other.GetDepth());
    SetScore(other.GetScore());
    SetMergeKey(other.GetMergeKey());
  }
  // Classes whose atoms carry a selector (a parameter index) merge only
  // with atoms of the same selector.
  bool SameSelector(const Derived& other) const {
    (void)other;
    return true;
  }

  Value m_oldValue;
  Value m_newValue;
};

template <typename Derived, typename Value>
class TScoreSettingAtom : public CScoreAtomOperation {
 public:
  // Keeps the score the atom was built for.
  void Bind(IScoreDocument* document) override { (void)document; }
  bool Execute() override {
    CScore* score = GetScore();
    if (!score) return false;
    Derived::Store(*score, m_newValue);
    return true;
  }
  std::unique_ptr<COperation> Invert() override {
    return std::make_unique<Derived>(GetScore(), m_oldValue);
  }

  const Value& GetOldValue() const { return m_oldValue; }
  const Value& GetNewValue() const { return m_newValue; }

 protected:
  // Records the score's present value as the old value.
  TScoreSettingAtom(CScore* score, Value newValue)
      : m_oldValue(score ? Derived::Read(*score) : Value{}), m_newValue(std::move(newValue)) {
    SetScore(score);
  }

  Value m_oldValue;
  Value m_newValue;
};
