#pragma once

#include "SortCriteriaData.h"

/// Criteria of a selection step: one or two criteria (where to look, the relation, the value, the
/// case) joined by AND or OR, or select-all. The sort keys of the base stay in the same dictionary.
class SubsetSortCriteriaData : public SortCriteriaData
{
public:
    /// Where a criterion looks ("SubsetBasedOnPopup1/2"); other values name a field by position.
    enum BasedOn {
        BasedOnWholeRecord = 1000,
        BasedOnCreatedDate = 1001,
        BasedOnModifiedDate = 1002,
        BasedOnText = 1003,
    };
    /// How the value is treated ("SubsetTreatAsPopup1/2"); only case-sensitive text changes a test.
    enum TreatAs {
        TreatAsCaseInsensitiveText = 1000,
        TreatAsCaseSensitiveText = 1001,
        TreatAsDates = 1002,
        TreatAsNumbers = 1003,
    };
    /// The relations ("SubsetWherePopup1/2").
    enum Relation {
        Contains = 1000,
        DoesNotContain = 1001,
        TextEquals = 1002,
        TextDoesNotEqual = 1003,
        BeginsWith = 1004,
        DoesNotBeginWith = 1005,
        IsEmpty = 1006,
        IsNotEmpty = 1007,
        DateEquals = 1008,
        DateDoesNotEqual = 1009,
        IsLaterThan = 1010,
        IsEarlierThan = 1011,
        IsLessThan = 1012,
        IsGreaterThan = 1013,
        NumberEquals = 1014,
        NumberDoesNotEqual = 1015,
    };

    static std::shared_ptr<SubsetSortCriteriaData> criteria();
    static std::shared_ptr<SubsetSortCriteriaData> criteriaWithDictionary(const QVariantMap &dictionary);

    int basedOnPopup1() const;
    void setBasedOnPopup1(int code);
    int basedOnPopup2() const;
    void setBasedOnPopup2(int code);
    /// A null string removes the key.
    QString basedOnIdentifier1() const;
    void setBasedOnIdentifier1(const QString &identifier);
    QString basedOnIdentifier2() const;
    void setBasedOnIdentifier2(const QString &identifier);
    int treatAsPopup1() const;
    void setTreatAsPopup1(int code);
    int treatAsPopup2() const;
    void setTreatAsPopup2(int code);
    QString whereField1() const;
    void setWhereField1(const QString &value);
    QString whereField2() const;
    void setWhereField2(const QString &value);
    int wherePopup1() const;
    void setWherePopup1(int code);
    int wherePopup2() const;
    void setWherePopup2(int code);
    bool andSelect() const;
    void setAndSelect(bool flag);
    bool orSelect() const;
    void setOrSelect(bool flag);
    /// "SubsetSelectAll", default YES.
    bool selectAllRecords() const;
    void setSelectAllRecords(bool flag);

    /// Sets "SubsetSelectAll" to YES and nothing else.
    void resetSubsetCriteria();
};
