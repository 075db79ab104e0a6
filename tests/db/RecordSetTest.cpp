// Opening, walking, editing and posting, BLOBs fetched on first use.

#include "DbFixture.h"
#include "core/Errors.h"

namespace patrimonio::test {
namespace {

// Each test starts from a fresh ITEM table of three rows; rs is opened by open() and shares the
// fixture's connection with any extra record set a test makes.
class RecordSetTest : public DbTest {
protected:
    void SetUp() override {
        // ID and NOME are NOT NULL, DOBRO is computed from QTD, FOTO is a binary BLOB and NOTA a
        // text BLOB; row 2 has QTD NULL, so its DOBRO is NULL too.
        makeDatabase(
            "create table ITEM (ID integer not null primary key, NOME varchar(30) not null,\n"
            "  QTD integer, DOBRO computed by (QTD * 2), FOTO blob sub_type 0,\n"
            "  NOTA blob sub_type 1);\n"
            "insert into ITEM (ID, NOME, QTD) values (1, 'um', 10);\n"
            "insert into ITEM (ID, NOME, QTD) values (2, 'dois', null);\n"
            "insert into ITEM (ID, NOME, QTD) values (3, 'tres', 30);\n");
    }
    // The default query orders by ID, which is what gives the row order 1, 2, 3 that the tests
    // count on.
    void open(RecordSet& rs,
              const QString& sql = QStringLiteral("SELECT * FROM ITEM ORDER BY ID")) {
        rs.setCommandText(sql);
        rs.Open();
    }
    RecordSet rs{con};
};

TEST_F(RecordSetTest, FieldsFollowTheTable) {
    open(rs);
    // Six columns in table order, the computed DOBRO included.
    ASSERT_EQ(rs.fieldCount(), 6);
    const char* names[] = {"ID", "NOME", "QTD", "DOBRO", "FOTO", "NOTA"};
    const FieldType types[] = {FieldType::Integer, FieldType::VarChar,    FieldType::Integer,
                               FieldType::BigInt,  FieldType::BinaryBlob, FieldType::TextBlob};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rs.Fields(i).FieldName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(rs.Fields(i).dataType(), types[i]);
        // Only the NOT NULL columns, indices 0 and 1, are required, and only the computed column
        // at index 3 is read-only.
        EXPECT_EQ(rs.Fields(i).required(), i < 2);
        EXPECT_EQ(rs.Fields(i).readOnly(), i == 3);
    }
    // size is the declared VARCHAR length of NOME.
    EXPECT_EQ(rs.Fields(1).size(), 30);
    // Lookup by name ignores case: "nome" yields the very Field object at index 1.
    EXPECT_EQ(&rs.FieldByName(QStringLiteral("nome")), &rs.Fields(1));
    // findField answers an unknown name with nullptr, while FieldByName and an index one past the
    // last throw.
    EXPECT_EQ(rs.findField(QStringLiteral("NADA")), nullptr);
    EXPECT_THROW(rs.FieldByName(QStringLiteral("NADA")), AppError);
    EXPECT_THROW(rs.Fields(6), AppError);
}

TEST_F(RecordSetTest, WalkingAndEof) {
    // An empty result is at Eof at once, yet its fields still answer, as NULL.
    open(rs, QStringLiteral("select * from ITEM where ID < 0"));
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(rs.Fields(0).isNull());
    rs.Close();

    open(rs);
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_FALSE(rs.Eof());
    QStringList seen;
    for (; !rs.Eof(); rs.Next()) seen << rs.FieldByName(QStringLiteral("NOME")).AsString();
    EXPECT_EQ(seen, (QStringList{"um", "dois", "tres"}));
    // Leaving the loop, Next went past row 3 without changing the current row.
    EXPECT_EQ(rs.Fields(0).AsString(), QStringLiteral("3"));  // the last row stays current
    rs.Next();
    EXPECT_TRUE(rs.Eof());
    rs.First();
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(0).AsString(), QStringLiteral("1"));
    rs.Next();
    // Row 2 has QTD NULL, and a NULL field reads as an empty QString.
    EXPECT_TRUE(rs.Fields(2).isNull());
    EXPECT_EQ(rs.Fields(2).AsString(), QString());
    EXPECT_EQ(rs.Fields(3).AsString(), QString());  // computed from NULL

    rs.Close();
    EXPECT_FALSE(rs.active());
    // Moving a closed record set throws instead of doing nothing.
    EXPECT_THROW(rs.Next(), AppError);
}

TEST_F(RecordSetTest, OpenFailureLeavesItClosed) {
    open(rs);
    // The set is already open here, so this shows that a failed Open also drops the fields of the
    // earlier query.
    rs.setCommandText(QStringLiteral("select * from NO_SUCH_TABLE"));
    EXPECT_THROW(rs.Open(), DatabaseError);
    EXPECT_FALSE(rs.active());
    EXPECT_EQ(rs.fieldCount(), 0);
}

TEST_F(RecordSetTest, PostChecksRequiredFieldsButNotReadOnlyOnes) {
    open(rs);
    rs.Append();
    rs.FieldByName(QStringLiteral("ID")).setAsVariant(Value::integer(4));
    try {
        // NOME was never assigned; DOBRO, though unassigned, is read-only and not required, so it
        // does not stop the post.
        rs.Post();
        FAIL() << "posted without NOME";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'NOME' must have a value"));
    }
    // After the failed post the row is still being inserted and nothing was queued.
    EXPECT_EQ(rs.state(), RecordSet::State::Inserting);
    EXPECT_EQ(rs.pendingCount(), 0);
    // The implicit post of Next fails the same way, and Next does not happen.
    EXPECT_THROW(rs.Next(), AppError);
    rs.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("quatro"));
    rs.Post();
    EXPECT_EQ(rs.state(), RecordSet::State::Browsing);
    // pendingCount counts posted rows not yet written by ApplyUpdates.
    EXPECT_EQ(rs.pendingCount(), 1);
    EXPECT_EQ(rs.RecordCount(), 4);
    EXPECT_EQ(rs.Fields(0).AsString(), QStringLiteral("4"));
}

TEST_F(RecordSetTest, ImplicitPostAndDroppedEmptyRows) {
    open(rs);
    rs.Append();  // nothing assigned: dropped by the next Append
    rs.Append();
    rs.Fields(0).setAsVariant(Value::integer(5));
    rs.Fields(1).setAsString(QStringLiteral("cinco"));
    rs.Append();  // posts row 5
    rs.Fields(0).setAsVariant(Value::integer(6));
    rs.Fields(1).setAsString(QStringLiteral("seis"));
    rs.First();  // posts row 6
    // Rows 5 and 6 are queued; RecordCount is 3 + 2 = 5.
    EXPECT_EQ(rs.pendingCount(), 2);
    EXPECT_EQ(rs.RecordCount(), 5);
    rs.Edit();  // nothing changed: no change posted
    rs.Next();
    EXPECT_EQ(rs.pendingCount(), 2);
    // A result of 0 is what the tests expect before they look at the table.
    EXPECT_EQ(rs.ApplyUpdates(0), 0);
    EXPECT_EQ(rows(QStringLiteral("select ID, NOME from ITEM where ID > 3 order by ID")),
              (QStringList{"5|cinco", "6|seis"}));
}

TEST_F(RecordSetTest, InsertGoesBeforeTheCurrentRowAndCancelDrops) {
    open(rs);
    rs.Next();
    // Insert on row 2 places the new row before it, giving 1, 9, 2, 3.
    rs.Insert();
    rs.Fields(0).setAsVariant(Value::integer(9));
    rs.Fields(1).setAsString(QStringLiteral("nove"));
    rs.Post();
    QStringList ids;
    for (rs.First(); !rs.Eof(); rs.Next()) ids << rs.Fields(0).AsString();
    EXPECT_EQ(ids, (QStringList{"1", "9", "2", "3"}));

    rs.Append();
    rs.Fields(0).setAsVariant(Value::integer(10));
    // cancel drops the appended row 10, so the count stays 4 and only row 9 is queued.
    rs.cancel();
    EXPECT_EQ(rs.RecordCount(), 4);
    EXPECT_EQ(rs.pendingCount(), 1);

    RecordSet none(con);
    open(none, QStringLiteral("select * from ITEM where ID < 0"));
    // Appending to an empty set gives it a current row, and cancel takes it away again.
    none.Append();
    EXPECT_FALSE(none.Eof());
    none.cancel();
    EXPECT_TRUE(none.Eof());
    none.Edit();  // nothing to edit: a new row
    EXPECT_EQ(none.state(), RecordSet::State::Inserting);
    // rs is browsing after its cancel, so assigning a field throws.
    EXPECT_THROW(rs.Fields(0).setAsVariant(Value::integer(1)), AppError);  // browsing
}

TEST_F(RecordSetTest, EditWritesAnUpdateAndKeepsTheNewValues) {
    open(rs);
    rs.Next();
    rs.Edit();
    rs.FieldByName(QStringLiteral("QTD")).setAsString(QStringLiteral("22"));
    rs.Post();
    // Post keeps the assigned value as the row's current value.
    EXPECT_EQ(rs.FieldByName(QStringLiteral("QTD")).AsString(), QStringLiteral("22"));
    EXPECT_EQ(rs.ApplyUpdates(0), 0);
    EXPECT_EQ(rs.pendingCount(), 0);
    // A second edit of the same row finds it by its new values.
    rs.Edit();
    rs.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("DOIS"));
    // The edit is still open; ApplyUpdates posts it first, as the table below shows, with DOBRO
    // recomputed to 44.
    EXPECT_EQ(rs.ApplyUpdates(0), 0);
    EXPECT_EQ(rows(QStringLiteral("select ID, NOME, QTD, DOBRO from ITEM order by ID")),
              (QStringList{"1|um|10|20", "2|DOIS|22|44", "3|tres|30|60"}));
}

TEST_F(RecordSetTest, BlobsAreFetchedOnFirstUseAndFollowTheNullRules) {
    // 100000 bytes, compared byte for byte once read back through a second record set.
    const QByteArray photo(100000, '\xAB');
    // Row 1 a photo, row 2 a BLOB of zero bytes, row 3 NULL.
    open(rs);
    // Row 1, the current row after open, gets the photo and the note.
    rs.Edit();
    Field& stored = rs.FieldByName(QStringLiteral("FOTO"));
    // blobValue builds a value of the field's own BLOB type.
    stored.setAsVariant(blobValue(stored.dataType(), photo));
    rs.FieldByName(QStringLiteral("NOTA")).setAsString(QStringLiteral("observação"));
    ASSERT_EQ(rs.ApplyUpdates(0), 0);
    // Row 2 gets a FOTO of zero bytes, which is not NULL in the table.
    con.ExecuteDirect(QStringLiteral("update ITEM set FOTO = '' where ID = 2"));

    RecordSet again(con);
    open(again);
    Field& foto = again.FieldByName(QStringLiteral("FOTO"));
    Field& nota = again.FieldByName(QStringLiteral("NOTA"));
    // BlobSize gives the length, and AsVariant then yields the full bytes.
    EXPECT_EQ(foto.BlobSize(), photo.size());
    EXPECT_EQ(foto.AsVariant().bytes(), photo);
    EXPECT_EQ(nota.AsString(), QStringLiteral("observação"));

    again.Next();  // zero bytes: NULL for a binary BLOB, empty text for a NULL text BLOB
    EXPECT_EQ(foto.BlobSize(), 0);
    EXPECT_TRUE(foto.AsVariant().isNull());
    // Row 2's NOTA is NULL in the table yet reads as empty text.
    EXPECT_EQ(nota.AsVariant(), Value::text({}));
    again.Next();
    EXPECT_TRUE(foto.isNull());
    EXPECT_TRUE(foto.AsVariant().bytes().isEmpty());  // NULL: no bytes

    // Copied by value, the zero-byte BLOB arrives as NULL.
    con.ExecuteDirect(QStringLiteral("insert into ITEM (ID, NOME) values (4, 'copia')"));
    RecordSet target(con);
    open(target, QStringLiteral("select * from ITEM where ID = 4"));
    again.First();
    again.Next();
    target.Edit();
    // An empty binary value and an empty text value, as row 2 reads them, are assigned to row 4.
    target.FieldByName(QStringLiteral("FOTO")).setAsVariant(Value::binary({}));
    target.FieldByName(QStringLiteral("NOTA")).setAsVariant(Value::text({}));
    target.FieldByName(QStringLiteral("QTD")).setAsVariant(Value::integer(1));
    EXPECT_EQ(target.ApplyUpdates(0), 0);
    // Row 2 keeps its zero-byte FOTO (not NULL) and NULL NOTA; row 4 stores both as NULL.
    EXPECT_EQ(rows(QStringLiteral("select FOTO is null, NOTA is null from ITEM where ID in (2, 4) "
                                  "order by ID")),
              (QStringList{"FALSE|TRUE", "TRUE|TRUE"}));
}

// A photo read on one row is not kept once the record set moves on: coming back reads the
// database again.
TEST_F(RecordSetTest, BlobsAreLetGoWhenTheRowIsLeft) {
    // Set before the open, so the first read sees 'antes'.
    con.ExecuteDirect(QStringLiteral("update ITEM set FOTO = 'antes' where ID = 1"));
    open(rs);
    Field& foto = rs.FieldByName(QStringLiteral("FOTO"));
    EXPECT_EQ(foto.AsVariant().bytes(), QByteArray("antes"));
    con.ExecuteDirect(QStringLiteral("update ITEM set FOTO = 'depois' where ID = 1"));
    EXPECT_EQ(foto.AsVariant().bytes(), QByteArray("antes"));  // same row: read once
    rs.Next();
    rs.First();
    // Leaving row 1 and coming back drops the fetched bytes, so the changed value is read.
    EXPECT_EQ(foto.AsVariant().bytes(), QByteArray("depois"));
}

TEST_F(RecordSetTest, ABlobOfAVanishedRowCannotBeRead) {
    open(rs);
    EXPECT_EQ(rs.Fields(1).AsString(), QStringLiteral("um"));
    // The BLOB is fetched by finding row 1 again; once NOME in the table differs from what the set
    // holds, that read fails.
    con.ExecuteDirect(QStringLiteral("update ITEM set NOME = 'mudou' where ID = 1"));
    try {
        rs.FieldByName(QStringLiteral("FOTO")).BlobSize();
        FAIL() << "read the BLOB of a changed row";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Record not found or changed by another user"));
    }
    rs.Next();
    // Row 2 was not touched, so its FOTO is found; it is NULL, size 0.
    EXPECT_EQ(rs.FieldByName(QStringLiteral("FOTO")).BlobSize(), 0);
}

TEST_F(RecordSetTest, AssignmentThatCannotBeConvertedNamesTheFieldAndKeepsTheValue) {
    open(rs);
    rs.Edit();
    // A valid value first, so the failed assignment below can be seen to leave it in place.
    rs.FieldByName(QStringLiteral("QTD")).setAsVariant(Value::integer(7));
    try {
        rs.FieldByName(QStringLiteral("QTD")).setAsString(QStringLiteral("sete"));
        FAIL() << "text that is no number was taken";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'QTD'"))) << e.what();
    }
    // The failed text assignment left the earlier 7.
    EXPECT_EQ(rs.FieldByName(QStringLiteral("QTD")).AsString(), QStringLiteral("7"));
    // 31 characters do not fit NOME's 30.
    EXPECT_THROW(rs.FieldByName(QStringLiteral("NOME")).setAsString(QString(31, u'x')), AppError);
}

}  // namespace
}  // namespace patrimonio::test
