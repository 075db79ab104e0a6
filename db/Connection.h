#pragma once
// A connection to one Firebird database, opened from a parameter list of NAME=value lines
// (DATABASE, USER_NAME, PASSWORD, SQLDialect, RoleName, ...). Once open it belongs to its
// database until it is closed: a lost attachment connects again to that same database, whatever
// the list says meanwhile.

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace patrimonio {

class Connection {
public:
    explicit Connection(const QString& name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& name() const { return name_; }

    // The parameter list handed to the client at the next connect.
    QStringList Params;

    // The list both connections start with.
    static QStringList initialParams();
    // The six lines every edit box writes: DATABASE, SQLDialect, USER_NAME, PASSWORD,
    // COMMITRETAIN, RoleName.
    static QStringList editParams(const QString& database);

    bool Connected() const;
    // The database string of the database the connection belongs to: the one its last
    // successful connect opened, kept through a lost attachment, empty once closed (or never
    // connected).
    QString databaseString() const;
    // A line of the list the connection's database was opened with (USER_NAME, PASSWORD...),
    // empty when it is on no database or the list has no such line.
    QString openedParameter(const QString& name) const;
    // How many transactions the connection has started so far.
    long long transactionsStarted() const;
    // Connects; does nothing when already connected. A connection whose attachment was lost
    // connects again with the list of its last successful connect, so it goes back to the same
    // database; any other connects with the current Params. Raises DatabaseError when the
    // client refuses.
    void Open();
    // Lets the attachment go and forgets its database: the connection belongs to none until
    // the next successful connect. Raises nothing.
    void Close();
    // Asks the server whether the open attachment is still there (one round trip). One that was
    // lost (server restarted, network dropped) is let go, so that Connected() turns false and
    // the next use connects again. Raises nothing.
    void checkAlive();

    // From any thread, while another uses the connection: asks the server to end the statement
    // the connection runs or waits in now. That statement then fails with a DatabaseError that
    // says it was cancelled, and its transaction is undone as for any failure. Returns whether
    // a statement was reached (false: none was running, the connection is on no database, or
    // the server could not be asked).
    bool cancel();
    // On the connection's own thread, once the statements that might be cancelled are over: a
    // cancel that reached the server as a statement ended is forgotten, so that the next
    // statement runs. Raises nothing.
    void forgetCancel();

    // Runs one statement, connecting first when needed, in a transaction of its own that is
    // committed before it returns. The text is sent unchanged (encoded to WIN1252).
    // Returns the number of rows affected. Raises DatabaseError.
    int ExecuteDirect(const QString& sql);

    // One-row questions, connecting first when needed, each in a read-only transaction of its
    // own. The server converts every value asked for: a number is read one way only, whatever
    // type the column has. Raise DatabaseError.
    //
    // The first row's columns as whole numbers (NULL gives 0); empty when there is no row.
    std::vector<std::int64_t> numbers(const QString& sql);
    // The first row's first column as a whole number; 0 when there is no row or it is NULL.
    std::int64_t scalar(const QString& sql);
    // The first column of every row as the database's bytes, without the blanks that pad a
    // CHAR column; NULL gives empty bytes.
    QByteArrayList column(const QString& sql);

    // The pages the database's own page inventory marks used; none when the engine does not
    // say. Raises DatabaseError.
    std::optional<std::int64_t> pagesInUse();
    // Drops the database this connection is on, file and all, through its engine (the one way
    // to remove a file the server's user owns); the connection is closed afterwards. Raises
    // DatabaseError.
    void dropDatabase();

    // The client-side state; only the record-set files reach it (db/ConnectionImpl.h).
    struct Impl;

private:
    friend struct ConnectionInside;
    QString name_;
    std::unique_ptr<Impl> impl_;
    // The list of the last successful connect, for a reconnect after a loss.
    QStringList openedWith_;
};

}  // namespace patrimonio
