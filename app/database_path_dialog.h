#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::app {

// Asks for the database to work with: a typed path, a picked .fdb file, or
// a new, empty database file made here.
class DatabasePathDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Файлы firebird(*.fdb)|*.fdb";

    explicit DatabasePathDialog(QWidget* parent = nullptr);

    // Replaces the field's caption, to say why the path is asked for.
    void setCaption(const QString& text);
    // "Сохранить" was pressed with a path in the field.
    bool saved() const { return saved_; }
    QString path() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void browse();   // "..."
    void savePath(); // "Сохранить"
    void leave();    // "Выход"
    // "Создать…": a new database file as tallymor-newdb makes it; its path
    // goes into the field. An existing file is never replaced.
    void createDatabase();

    bool saved_ = false;
    QLabel* caption_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* leaveButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* createButton_ = nullptr;
};

} // namespace tally::app
