import 'dart:async';
import 'dart:convert';

class User {
  final String name;
  final int age;

  User(this.name, this.age);

  factory User.fromJson(Map<String, dynamic> json) =>
      User(json['name'] as String, json['age'] as int);
}

class UserRepository {
  final Future<String> Function(String) fetch;

  UserRepository(this.fetch);

  Future<List<User>> all() async {
    final body = await fetch('/users');
    final List<dynamic> data = jsonDecode(body);
    return data.map((e) => User.fromJson(e)).toList();
  }
}
